// How the program ends when its output is lost or slow, when worker threads cannot start: never a
// silent success, never a hang.

#include <gtest/gtest.h>

#include <keldora/test_support/run_binary.hpp>
#include <system_error>

namespace kp = keldora::platform;
using kp::ChildOptions;
using kp::ChildStdout;

namespace {

// Path of the program under test, fixed at compile time by KELDORA_BINARY.
const std::string BIN = KELDORA_BINARY;
// Every lost-output failure must start with this prefix; the tests strip it and examine the rest
// as the system's reason.
const std::string CANNOT_WRITE = "keldora-commerce: cannot write to standard output: ";

// ignore_broken_pipe defaults to true, so a vanished reader shows up as a write failure; only
// BrokenPipeAtDefaultEndsTheProcessBySignal passes false.
kp::ProcessResult run(const std::vector<std::string>& args, ChildStdout out, bool ignore_broken_pipe = true) {
    ChildOptions options;
    options.out = out;
    options.ignore_broken_pipe = ignore_broken_pipe;
    return kp::run_process(BIN, args, options);
}

// Every kind of output the program writes: start hint, banner, reports, help, the ready line.
const std::vector<std::vector<std::string>> EVERY_OUTPUT = {
    {},
    {"status"},
    {"search", "--query", "lether bag"},
    {"cart", "--id", "c1", "--phone", "9876543210", "--value-inr", "6000"},
    {"rto", "--order-id", "O1", "--phone", "9999912345", "--pincode", "001122", "--amount", "18500"},
    {"analytics"},
    {"optimize", "--bytes", "1000"},
    {"chat", "-q", "refund"},
    {"backup", "--store", "s1"},
    {"demo"},
    {"mcp"},
    {"--help"},
    {"help", "search"},
};

// The system's own message for the code, so the expectations follow the platform library's wording
// instead of a fixed English text.
std::string reason_of(std::errc e) { return std::make_error_code(e).message(); }

}  // namespace

// Each supported stdout kind is combined with each command; every run must end with status 1 and
// the prefix followed by a one-line reason. Only the full-device reason is compared exactly.
TEST(LostOutput, EveryCommandFailsWithTheSystemsReason) {
    struct Case {
        ChildStdout out;
        std::optional<std::string> reason;  // where the system's text is the same everywhere
    };
    for (const auto& [out, reason] :
         {Case{ChildStdout::Closed, std::nullopt},
          Case{ChildStdout::FullDevice, reason_of(std::errc::no_space_on_device)},
          Case{ChildStdout::ReadOnly, std::nullopt}, Case{ChildStdout::ReaderGone, std::nullopt}}) {
        // Kinds the platform cannot arrange are skipped and do not fail the test.
        if (!kp::child_stdout_supported(out)) continue;
        for (const auto& args : EVERY_OUTPUT) {
            const auto r = run(args, out);
            // Labels a failure with the stdout kind's numeric value and the first argument, or
            // "(none)" for a bare run.
            const std::string where = std::to_string(static_cast<int>(out)) + " " +
                                      (args.empty() ? std::string("(none)") : args.front());
            EXPECT_EQ(r.status, 1) << where;
            ASSERT_TRUE(r.err.starts_with(CANNOT_WRITE)) << where << ": " << r.err;
            const std::string said = r.err.substr(CANNOT_WRITE.size());
            // More than one character, so the reason is not just the newline.
            EXPECT_GT(said.size(), 1U) << where;
            // The first newline must be the last character: exactly one line, ending in a newline.
            // If no newline is found, npos never equals size() - 1.
            EXPECT_EQ(said.find('\n'), said.size() - 1) << where << ": one line";
            if (reason) {
                EXPECT_EQ(said, *reason + "\n") << where;
            }
        }
    }
}

// A refused command line still ends with 2 and its own message, not with the write failure's 1.
TEST(LostOutput, CommandLineErrorKeepsItsStatus) {
    for (const auto out : {ChildStdout::Closed, ChildStdout::ReaderGone}) {
        const auto r = run({"optimize", "--bytes", "abc"}, out);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.starts_with("error: invalid value 'abc'")) << r.err;
    }
}

// With the default broken-pipe handling, the run must end with the platform's signal status and
// print nothing on stderr. Where there is no such status, it fails like any other lost output.
TEST(LostOutput, BrokenPipeAtDefaultEndsTheProcessBySignal) {
    const auto r = run({"status"}, ChildStdout::ReaderGone, false);
    if (const auto signal_status = kp::broken_pipe_signal_status()) {
        EXPECT_EQ(r.status, *signal_status);
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.starts_with(CANNOT_WRITE)) << r.err;
    }
}

TEST(SlowOutput, NonBlockingPipeReceivesEveryByte) {
    // Far more than the pipe holds: the writer meets a partial write, then a full pipe, many times.
    const std::vector<std::string> args{"search", "--query", std::string(30000, 'q') + " bag"};
    const auto expected = run(args, ChildStdout::Pipe);
    ASSERT_EQ(expected.status, 0);
    // Guarantees that the output really exceeds 30000 bytes, so the slow run has to work through
    // many full-pipe waits.
    ASSERT_GT(expected.out.size(), 30000U);
    const auto slow = run(args, ChildStdout::SlowNonBlocking);
    EXPECT_EQ(slow.status, 0) << slow.err;
    EXPECT_EQ(slow.err, "");
    EXPECT_EQ(slow.out.size(), expected.out.size());
    // EXPECT_TRUE keeps a mismatch from printing two outputs of tens of kilobytes.
    EXPECT_TRUE(slow.out == expected.out);
}

// With a 1000-byte limit, exactly the first 1000 bytes of demo's normal output must arrive,
// followed by exit 1 and the file-too-large reason.
TEST(SlowOutput, FileSizeLimitIsAFailure) {
    if (!kp::child_stdout_supported(ChildStdout::FileSizeLimited)) GTEST_SKIP() << "no file size limit here";
    ChildOptions options;
    options.out = ChildStdout::FileSizeLimited;
    options.file_size_limit = 1000;
    const auto r = kp::run_process(BIN, {"demo"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, CANNOT_WRITE + reason_of(std::errc::file_too_large) + "\n");
    EXPECT_EQ(r.out.size(), 1000U);
    EXPECT_EQ(r.out, run({"demo"}, ChildStdout::Pipe).out.substr(0, 1000));
}

// A refused worker (n = 1, 2 or 4 with "limit", or n = 3 with "memory") must end with 101, empty
// stdout and one exact message. With n = 5 no thread is refused, because the probe starts only
// four, so mcp runs and prints its ready line.
TEST(RuntimeStart, RefusedWorkerThreadEndsWith101AndNeverHangs) {
    // The probe starts four workers; the n-th is refused as a process limit refuses it.
    const std::string refused_text = reason_of(std::errc::resource_unavailable_try_again);
    for (const std::string n : {"1", "2", "4"}) {
        const auto r = kp::run_process(RUNTIME_PROBE, {n, "limit", "status"}, kp::ChildStdin::Null, 10);
        EXPECT_EQ(r.status, 101) << n;
        EXPECT_EQ(r.out, "") << n;
        EXPECT_EQ(r.err, "Failed building the Runtime: " + refused_text + "\n") << n;
    }
    const auto memory = kp::run_process(RUNTIME_PROBE, {"3", "memory", "status"}, kp::ChildStdin::Null, 10);
    EXPECT_EQ(memory.status, 101);
    EXPECT_EQ(memory.err, "Failed building the Runtime: out of memory\n");
    const auto started = kp::run_process(RUNTIME_PROBE, {"5", "limit", "mcp"});
    EXPECT_EQ(started.status, 0);
    EXPECT_EQ(
        started.out,
        "{\"jsonrpc\":\"2.0\",\"method\":\"keldora.commerce.ready\",\"params\":{\"status\":\"online\"}}\n");
}

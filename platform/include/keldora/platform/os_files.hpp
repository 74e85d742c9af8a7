#pragma once

// Every operating-system call of the program and its tests: standard streams, the command line, the
// running executable's path, the process id, memory page advice, durable writes, renames and deletes, the
// system's trusted certificates and starting a child process. POSIX and Windows branches live in os_files.cpp
// only.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

struct x509_store_st;  // OpenSSL's X509_STORE

namespace keldora::platform {

// --- Standard streams --------------------------------------------------------------------------------

enum class StandardStream { Out, Err };

// What a standard stream is attached to: an interactive console (Windows only: text goes through the
// console's wide-character API) or anything else, which receives the UTF-8 bytes unchanged.
enum class StreamKind { Console, Bytes };

// Puts standard output and error in binary mode where the C runtime would otherwise turn LF into CR LF.
// On POSIX a standard descriptor that was closed by the caller is held by /dev/null opened for reading
// only, so that writes to it fail (EBADF) and no file, socket or pipe the run opens later takes its number.
void prepare_standard_streams() noexcept;

StreamKind stream_kind(StandardStream stream) noexcept;

// Whether a person is likely watching the stream: a terminal on POSIX, a console on Windows. Progress
// drawn with carriage returns belongs there only.
bool is_terminal(StandardStream stream) noexcept;

// Writes every byte to the stream's handle, continuing after partial writes and waiting while a
// non-blocking pipe is full. The first failure is returned (EBADF, ENOSPC, EPIPE, EFBIG, ...).
std::error_code write_stream_bytes(StandardStream stream, std::string_view bytes) noexcept;

// Writes UTF-16 text through the console API (Windows); elsewhere reports that there is no such console.
std::error_code write_console_utf16(StandardStream stream, std::u16string_view text) noexcept;

// --- Command line ----------------------------------------------------------------------------------------

// The program's arguments as UTF-8: argv as given on POSIX, the wide command line on Windows (the
// narrow argv there is in the ANSI code page and loses characters).
std::vector<std::string> utf8_arguments(int argc, char** argv);

// --- Files and the running program --------------------------------------------------------------------

std::optional<std::filesystem::path> running_executable_path();

std::uint64_t current_process_id();

// --- Memory pages --------------------------------------------------------------------------------------

// The huge page size that advise_huge_pages works with; memory meant for huge pages is aligned to it.
inline constexpr std::size_t HUGE_PAGE_SIZE = std::size_t{2} << 20;

// Asks the system to back the whole huge pages inside [address, address + bytes) with huge pages, best
// given before the memory is first touched. Returns false where the system offers no such advice
// (Windows, where large pages need a privilege, or a kernel without transparent huge pages); the memory
// then stays in normal pages and works the same.
bool advise_huge_pages(void* address, std::size_t bytes) noexcept;

// Creates a new file, writes every byte, gives it the permission bits (when set) and flushes it to the
// disk before returning. An existing file, link or directory at the path is never opened or followed:
// the call fails (EEXIST, ERROR_FILE_EXISTS) instead.
std::error_code create_file_durably(const std::filesystem::path& path, std::string_view bytes,
                                    std::optional<std::filesystem::perms> permissions);

// Renames a file, replacing an existing target; on Windows the move is written through to the disk
// before it returns.
std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes a file. Windows refuses while the file is a running program.
std::error_code remove_file(const std::filesystem::path& path);

// Makes the renames inside a directory durable (nothing to do on Windows).
std::error_code sync_directory(const std::filesystem::path& directory);

// Adds the system's trusted root certificates to a TLS trust store: OpenSSL's default locations, and on
// Windows also the system ROOT store, which OpenSSL does not read. Returns how many certificates the
// store then holds.
std::size_t load_system_root_certificates(x509_store_st* store);

// --- Child processes (used by the tests) ---------------------------------------------------------------

struct ProcessResult {
    std::string out;
    std::string err;
    int status = -1;  // the exit status; 128 + the signal number when a POSIX child died of a signal
};

enum class ChildStdin { Null, OpenSilentPipe };

// Where a child's standard output goes: collected through a pipe, or one of the places where output is
// lost or slow. The others are for the tests of what the program does when it cannot write.
enum class ChildStdout {
    Pipe,             // collected in ProcessResult::out
    Closed,           // no standard output at all
    FullDevice,       // a device that is always full (POSIX /dev/full)
    ReadOnly,         // a file opened for reading only
    ReaderGone,       // a pipe whose reading end was closed before the child started
    SlowNonBlocking,  // a non-blocking pipe with a small buffer, read a little at a time; collected
    FileSizeLimited,  // a regular file, with the file size limit set and SIGXFSZ ignored (POSIX); collected
};

struct ChildOptions {
    ChildStdin in = ChildStdin::Null;
    ChildStdout out = ChildStdout::Pipe;
    bool ignore_broken_pipe = false;    // POSIX: the child starts with SIGPIPE ignored
    std::uint64_t file_size_limit = 0;  // the limit for ChildStdout::FileSizeLimited
    int timeout_seconds = 20;
    // POSIX: a child started by root runs as the unprivileged user nobody (uid and gid 65534), so that file
    // permissions apply to it. See child_privileges_can_be_dropped.
    bool unprivileged = false;
};

// Whether ChildOptions::unprivileged takes effect here (POSIX); on Windows the child keeps the caller's
// rights.
bool child_privileges_can_be_dropped() noexcept;

// The status run_process reports for a child that wrote to a pipe without a reader while SIGPIPE was at
// its default: 128 + SIGPIPE on POSIX; none on Windows, where the write fails instead.
std::optional<int> broken_pipe_signal_status() noexcept;

// Whether this system can set up a child's standard output that way.
bool child_stdout_supported(ChildStdout out) noexcept;

// Runs a program with arguments (UTF-8), collects what it writes and how it ends. Throws
// std::runtime_error when it cannot start or does not end within the time-out.
ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const ChildOptions& options);

inline ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 ChildStdin in = ChildStdin::Null, int timeout_seconds = 20) {
    return run_process(program, args, ChildOptions{in, ChildStdout::Pipe, false, 0, timeout_seconds, false});
}

}  // namespace keldora::platform

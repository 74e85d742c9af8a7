/*
 * Exercises swap_in_place. It writes the new bytes beside the executable under a staging name
 * starting with .update_new_, moves the executable to a .old backup, then moves the staged file
 * into its place, returning an error only on failure. Each test builds its own Harness: process_id
 * fixes the staging name, and replacements for swap.rename and swap.remove fail at a chosen step
 * while passing other calls to the real operation. Later tests go through run_update, with builds
 * served by a LoopbackServer, to check version ordering. Others plant links under the staging
 * name.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <keldora/platform/os_files.hpp>

#include "harness.hpp"

using namespace self_update;
using namespace self_update::testing;

namespace {
std::string digest(std::string_view s) { return keldora::platform::sha256_hex(s); }
// Two different bodies, so reading the executable shows which build is in place.
const std::string V2 = "new build two";
const std::string V3 = "new build three";
}  // namespace

TEST(Swap, ReplacesExecutableAndKeepsBackup) {
    Harness h;
    // The new file must keep the old one's mode.
    const auto old_perms = fs::status(h.exe).permissions();
    ASSERT_FALSE(swap_in_place(V2, digest(V2), *h.context).has_value());
    EXPECT_EQ(Harness::read(h.exe), V2);
    EXPECT_EQ(Harness::read(h.dir / "keldora-commerce.old"), "old build");
    EXPECT_EQ(fs::status(h.exe).permissions(), old_perms);  // still executable
    EXPECT_EQ(h.captured_out(), "[OTA UPDATER] Atomic binary swap successful. Updated binary in place: " +
                                    h.exe.string() + "\n");
    // A second update replaces the backup left by the first.
    ASSERT_FALSE(swap_in_place(V3, digest(V3), *h.context).has_value());
    // After a second swap, the backup holds the first update rather than the original build.
    EXPECT_EQ(Harness::read(h.exe), V3);
    EXPECT_EQ(Harness::read(h.dir / "keldora-commerce.old"), V2);
    // No staging file is left in the directory after a successful swap.
    for (const auto& entry : fs::directory_iterator(h.dir)) {
        EXPECT_EQ(entry.path().filename().string().find(".update_new_"), std::string::npos);
    }
}

TEST(Swap, DigestIsComparedUntrimmedButCaseBlind) {
    Harness h;
    std::string upper = digest(V2);
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(swap_in_place(V2, upper, *h.context).has_value());
    // A trailing space is not trimmed. The expected digest is printed with it, so the message
    // reads "<digest> , Got: <digest>".
    const auto e = swap_in_place(V3, digest(V3) + " ", *h.context);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->message, "Binary swap aborted: SHA-256 digest mismatch. Expected: " + digest(V3) +
                              " , Got: " + digest(V3));
    // Still the first call's bytes: the rejected swap changed nothing.
    EXPECT_EQ(Harness::read(h.exe), V2);
}

TEST(Swap, FailedFinalRenameRollsBack) {
    Harness h([](UpdateSettings& s) {
        // Fixes the staging name at .update_new_4242.tmp, which is checked below.
        s.swap.process_id = 4242;
        auto real = s.swap.rename;
        s.swap.rename = [real](const fs::path& from, const fs::path& to) {
            // Only the move of the staged file fails. The earlier move of the executable to .old
            // goes through, so the rollback that restores it is exercised.
            if (from.filename().string().starts_with(".update_new_"))
                return std::make_error_code(std::errc::permission_denied);
            return real(from, to);
        };
    });
    const auto e = swap_in_place(V2, digest(V2), *h.context);
    ASSERT_TRUE(e.has_value());
    const std::string os_text = std::make_error_code(std::errc::permission_denied).message();
    EXPECT_EQ(e->message, "Failed to swap new binary into place, rolled back: " + os_text);
    EXPECT_EQ(Harness::read(h.exe), "old build");
    EXPECT_FALSE(fs::exists(h.dir / ".update_new_4242.tmp"));
    EXPECT_FALSE(fs::exists(h.dir / "keldora-commerce.old"));
}

// Windows cannot delete a backup that is still running (the program of the previous update), nor move a
// file onto it: the swap then fails at its first rename and the executable stays in place.
TEST(Swap, BackupThatCannotBeDeletedLeavesExecutableInPlace) {
    Harness h([](UpdateSettings& s) {
        s.swap.process_id = 77;
        auto real = s.swap.rename;
        // Both deleting the existing backup and renaming onto it are refused, so the swap cannot
        // clear .old.
        const auto locked = [](const fs::path& p) { return p.filename() == "keldora-commerce.old"; };
        s.swap.remove = [locked, real_remove = s.swap.remove](const fs::path& p) {
            return locked(p) ? std::make_error_code(std::errc::permission_denied) : real_remove(p);
        };
        s.swap.rename = [locked, real](const fs::path& from, const fs::path& to) {
            return locked(to) ? std::make_error_code(std::errc::permission_denied) : real(from, to);
        };
    });
    // A backup from an earlier update is already present.
    Harness::write(h.dir / "keldora-commerce.old", "running previous build");
    const auto e = swap_in_place(V2, digest(V2), *h.context);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->message, "Failed to rename currently running executable to .old");
    EXPECT_EQ(Harness::read(h.exe), "old build");
    EXPECT_EQ(Harness::read(h.dir / "keldora-commerce.old"), "running previous build");
    // Nothing is printed on this failure; the error is only returned.
    EXPECT_EQ(h.captured_out(), "");
}

TEST(Swap, PathFailures) {
    Harness no_path(
        [](UpdateSettings& s) { s.swap.executable_path = [] { return std::optional<fs::path>(); }; });
    EXPECT_EQ(swap_in_place(V2, digest(V2), *no_path.context)->message,
              "Failed to resolve current running executable path");
    // A bare file name has an empty parent path.
    Harness bare(
        [](UpdateSettings& s) { s.swap.executable_path = [] { return std::optional<fs::path>("kc"); }; });
    EXPECT_EQ(swap_in_place(V2, digest(V2), *bare.context)->message,
              "Cannot determine parent directory of current executable");
    // Reassigning exe after construction works because executable_path reads it at each call.
    Harness no_dir;
    no_dir.exe = no_dir.dir / "missing" / "kc";
    // Staging is written before any rename, so a missing directory fails at that step.
    EXPECT_EQ(swap_in_place(V2, digest(V2), *no_dir.context)->message,
              "Failed to write new binary to staging path");
    Harness no_exe;
    no_exe.exe = no_exe.dir / "not-there";
    // Here staging succeeds in an existing directory, and the first rename fails because the
    // executable is absent.
    EXPECT_EQ(swap_in_place(V2, digest(V2), *no_exe.context)->message,
              "Failed to rename currently running executable to .old");
}

namespace {
// Not valid Unicode in the system's own form of names: a stray byte in UTF-8, a lone surrogate in UTF-16.
fs::path::string_type invalid_unicode_name() {
    // Chooses by the width of the path character type. 0xFF never occurs in UTF-8, and 0xD800 is a
    // high surrogate with no low one after it.
    if constexpr (sizeof(fs::path::value_type) == 1) {
        return {'k', 'c', static_cast<fs::path::value_type>(0xFF)};
    } else {
        return {'k', 'c', static_cast<fs::path::value_type>(0xD800)};
    }
}
}  // namespace

TEST(Swap, NonUnicodeNameBacksUpAsAppOld) {
    // The naming alone, through the file-operation seams, so it holds where the file system refuses such
    // a name (Wine does; NTFS and Linux file systems do not).
    std::vector<fs::path> rename_targets;
    Harness h([&](UpdateSettings& s) {
        // Reports success without moving anything, so only the target names are recorded while the
        // staging file is really written.
        s.swap.rename = [&](const fs::path&, const fs::path& to) {
            rename_targets.push_back(to.filename());
            return std::error_code{};
        };
    });
    h.exe = h.dir / invalid_unicode_name();
    ASSERT_FALSE(swap_in_place(V2, digest(V2), *h.context).has_value());
    ASSERT_EQ(rename_targets.size(), 2U);
    // The backup name falls back to app.old when the executable's name is not valid Unicode. The
    // second move still targets the original name.
    EXPECT_EQ(rename_targets[0], fs::path("app.old"));
    EXPECT_EQ(rename_targets[1], h.exe.filename());
}

TEST(Swap, NonUnicodeNamedExecutableOnDiskIsSwapped) {
    Harness h;
    const fs::path odd = h.dir / invalid_unicode_name();
    // rename_file returns a truthy error when the file system refuses the name. The test is then
    // skipped rather than failed.
    if (keldora::platform::rename_file(h.exe, odd)) GTEST_SKIP() << "this file system refuses the name";
    h.exe = odd;
    ASSERT_FALSE(swap_in_place(V2, digest(V2), *h.context).has_value());
    EXPECT_EQ(Harness::read(h.dir / "app.old"), "old build");
    EXPECT_EQ(Harness::read(odd), V2);
}

TEST(Swap, OlderVersionNeverFollowsNewer) {
    Harness h;
    LoopbackServer server;
    server.body("/v3", V3);
    server.body("/v2", V2);
    // run goes through run_update: download, digest and signature check, then the swap.
    h.run(h.signed_metadata("3.0", server.url("/v3"), V3));
    h.run(h.signed_metadata("2.0", server.url("/v2"), V2));
    EXPECT_EQ(Harness::read(h.exe), V3);
    // The older build is refused after download and reported on err only. The executable keeps
    // v3.0's bytes.
    EXPECT_EQ(h.captured_err(),
              "[OTA UPDATER] Failed to apply binary swap: Binary swap skipped: v2.0 is not newer than v3.0, "
              "which is "
              "already in place\n");
}

// The staging name is predictable: a link planted under it must be replaced, never written through, and
// what it points to must stay as it was.
TEST(Swap, LinkPlantedUnderTheStagingNameIsNotFollowed) {
    enum class Link { Symbolic, Hard };
    for (const Link kind : {Link::Symbolic, Link::Hard}) {
        // A fresh Harness for each link kind, with the staging name fixed at .update_new_999.tmp.
        Harness h([](UpdateSettings& s) { s.swap.process_id = 999; });
        const fs::path victim = h.dir / "victim.conf";
        Harness::write(victim, "precious");
        // Narrowed permissions on the target show whether the swap changed its mode through the
        // link.
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
        const fs::perms victim_perms = fs::status(victim).permissions();
        const fs::path staging = h.dir / ".update_new_999.tmp";
        std::error_code planted;
        if (kind == Link::Symbolic) {
            fs::create_symlink(victim, staging, planted);
        } else {
            fs::create_hard_link(victim, staging, planted);
        }
        // A system that refuses the link, for example one without the privilege for symbolic
        // links, skips that kind with a note instead of failing.
        if (planted) {
            std::cout << "this system cannot make that link: " << planted.message() << "\n";
            continue;
        }
        ASSERT_FALSE(swap_in_place(V2, digest(V2), *h.context).has_value());
        EXPECT_EQ(Harness::read(victim), "precious");
        EXPECT_EQ(fs::status(victim).permissions(), victim_perms);
        EXPECT_FALSE(fs::is_symlink(h.exe));
        EXPECT_EQ(Harness::read(h.exe), V2);
        // A count of one means the hard link under the staging name is gone.
        EXPECT_EQ(fs::hard_link_count(victim), 1U);
        // Uses symlink_status, so a dangling symbolic link left at the staging name would still
        // count as present.
        EXPECT_FALSE(fs::exists(fs::symlink_status(staging)));
    }
}

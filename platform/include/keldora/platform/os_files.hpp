#pragma once

// Every operating-system call of the program and its tests: standard streams, the command line, the
// running executable's path, the process id, durable writes, renames and deletes, the system's trusted
// certificates and starting a child process. POSIX and Windows branches live in os_files.cpp only.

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
void prepare_standard_streams() noexcept;

StreamKind stream_kind(StandardStream stream) noexcept;

// Writes every byte to the stream's handle, continuing after partial writes.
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

// Creates or truncates the file, writes every byte, gives it the permission bits (when set) and flushes
// it to the disk before returning.
std::error_code write_file_durably(const std::filesystem::path& path, std::string_view bytes,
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

// Runs a program with arguments (UTF-8), collects what it writes and how it ends. Throws
// std::runtime_error when it cannot start or does not end within `timeout_seconds`.
ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                          ChildStdin in = ChildStdin::Null, int timeout_seconds = 20);

}  // namespace keldora::platform

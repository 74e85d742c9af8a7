#pragma once

// Every operating-system call of the program: the running executable's path, the process id, durable
// writes and directory flushes. POSIX and Windows branches live in os_files.cpp only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace keldora::platform {

std::optional<std::filesystem::path> running_executable_path();

std::uint64_t current_process_id();

// Creates or truncates the file, writes every byte, gives it the permission bits (when set) and flushes
// it to the disk before returning.
std::error_code write_file_durably(const std::filesystem::path& path, std::string_view bytes,
                                   std::optional<std::filesystem::perms> permissions);

// Makes the renames inside a directory durable (nothing to do on Windows).
std::error_code sync_directory(const std::filesystem::path& directory);

}  // namespace keldora::platform

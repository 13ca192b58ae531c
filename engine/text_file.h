// SPDX-License-Identifier: MIT
// text_file.h - small helpers over NUL-terminated texts and whole files.
//
// A text is a NUL-terminated byte string; a newline (10) separates lines and no
// other byte is special. Files are read and written in binary mode, byte for
// byte. Lengths, counts and sizes are signed 32-bit integers.
//
//   const char* why = nullptr;
//   std::vector<char> logo = file_read_all("wideHRF.txt", &why);  // always a text
//   if (why) fprintf(stderr, "wideHRF.txt: %s\n", why);
//   std::int32_t w = text_widest_line(logo.data());
#pragma once

#include <cstdint>
#include <vector>

// Length of the longest line that is ended by a newline; the bytes after the
// last newline are not measured, so a text without a newline measures 0.
std::int32_t text_widest_line(const char* text);
// 1 plus the number of newline bytes.
std::int32_t text_line_count(const char* text);
// Bytes before the terminating NUL.
std::int32_t text_length(const char* text);

// Size in bytes of the regular file at path, or -1 when it cannot be opened,
// is not a regular file, or is larger than 2147483647 bytes.
std::int32_t file_size(const char* path);
// The whole file followed by a NUL byte: always a valid text that the caller
// owns. When the file cannot be read whole (missing, a directory, a FIFO or
// device, no permission, 2147483647 bytes or more, a read error) the text is
// empty and *reason, if given, names the cause (for a file larger than the
// memory the process may have, "Cannot allocate memory"); on success *reason
// is set to null. A file that shrinks while it is read yields the bytes that arrived;
// one that grows yields its first file_size bytes. Never blocks on a FIFO.
std::vector<char> file_read_all(const char* path, const char** reason = nullptr);
// Makes the file at path hold exactly the bytes of text (without the NUL).
// Returns false when it cannot be opened, written or closed.
bool file_write_all(const char* text, const char* path);

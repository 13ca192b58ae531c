// SPDX-License-Identifier: MIT
// music_output_watch.cpp - the output's sockets, found and looked at; see
// music_output_watch.h.
#include "music_output_watch.h"

#include <algorithm>
#include <cstdlib>

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>

namespace {

// What poll reports of a socket whose far end has closed: a stream socket's
// peer that ended (POLLHUP on a Unix socket, POLLRDHUP on TCP), an error, or a
// descriptor no longer open.
#ifdef POLLRDHUP
constexpr short music_output_watch_hung_up = POLLHUP | POLLRDHUP | POLLERR | POLLNVAL;
constexpr short music_output_watch_asked = POLLRDHUP;
#else
constexpr short music_output_watch_hung_up = POLLHUP | POLLERR | POLLNVAL;
constexpr short music_output_watch_asked = 0;
#endif

// The descriptors open in this process, in increasing order (the one that
// lists them left out), into *descriptors; false when /proc/self/fd cannot be
// read.
bool music_output_watch_list(std::vector<std::int32_t>* descriptors)
{
    descriptors->clear();
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return false;
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long descriptor = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && descriptor != own)
            descriptors->push_back(static_cast<std::int32_t>(descriptor));
    }
    closedir(folder);
    std::sort(descriptors->begin(), descriptors->end());
    return true;
}

} // namespace

MusicOutputWatch music_output_watch_new()
{
    return MusicOutputWatch{};
}

void music_output_watch_before(MusicOutputWatch* watch)
{
    watch->listed = music_output_watch_list(&watch->before);
    watch->sockets.clear();
}

void music_output_watch_after(MusicOutputWatch* watch)
{
    watch->sockets.clear();
    std::vector<std::int32_t> now;
    // Without the listing from before, every socket of the process would
    // look new: watch nothing rather than the wrong ones.
    if (!watch->listed || !music_output_watch_list(&now))
        now.clear();
    for (const std::int32_t descriptor : now) {
        if (std::binary_search(watch->before.begin(), watch->before.end(), descriptor))
            continue;
        struct stat status;
        if (fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode))
            watch->sockets.push_back({descriptor, static_cast<std::uint64_t>(status.st_dev),
                                      static_cast<std::uint64_t>(status.st_ino)});
    }
    watch->before.clear();
    watch->listed = false;
}

bool music_output_watch_closed(const MusicOutputWatch* watch)
{
    for (const MusicWatchedSocket& socket : watch->sockets) {
        struct stat status;
        if (fstat(socket.descriptor, &status) != 0 || static_cast<std::uint64_t>(status.st_dev) != socket.device
            || static_cast<std::uint64_t>(status.st_ino) != socket.inode)
            return true;
        pollfd look{socket.descriptor, music_output_watch_asked, 0};
        if (poll(&look, 1, 0) > 0 && (look.revents & music_output_watch_hung_up) != 0)
            return true;
    }
    return false;
}

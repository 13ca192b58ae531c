// SPDX-License-Identifier: MIT
// test_music_output_watch.cpp - the watch on an output's connection, against
// real descriptors: what an output may open between the two notes, and what
// may become of it.
#include "music_output_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

// The descriptors of one case; the test closes whatever is still open. The
// far ends are made before the first note, as a server's are, and the
// output's end between the two notes as a copy of the near end made with it.
struct Opened {
    int output = -1;       // the output's end: a socket, or a pipe's reading end
    int far = -1;          // the server's end, or the pipe's writing end
    int socket_near = -1;  // the near end of the socket pair, until copied
    int pipe_near = -1;    // the reading end of the pipe, until copied
    int pipe_far = -1;
    int early = -1;        // the near end of a connection older than the output
    int early_far = -1;
};

void close_open(int* descriptor)
{
    if (*descriptor >= 0)
        close(*descriptor);
    *descriptor = -1;
}

// Closes whatever of the case's descriptors is still open.
void close_all(Opened* o)
{
    for (int* descriptor : {&o->output, &o->far, &o->socket_near, &o->pipe_near, &o->pipe_far, &o->early,
                            &o->early_far})
        close_open(descriptor);
}

void connect_pair(int* near, int* far)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    *near = ends[0];
    *far = ends[1];
}

struct WatchCase {
    const char* name;
    void (*before)(Opened*);   // before music_output_watch_before
    void (*open)(Opened*);     // between the two notes: what the output opens
    void (*later)(Opened*);    // after music_output_watch_after: what becomes of it
    bool closed;               // what the watch says then
};

void nothing(Opened*)
{
}

// Before the first note: a server's end waiting for a connection, and a pipe.
void make_far_ends(Opened* o)
{
    connect_pair(&o->socket_near, &o->far);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    o->pipe_near = ends[0];
    o->pipe_far = ends[1];
}

// Moves *near to a new descriptor, the output's.
void take_as_output(Opened* o, int* near)
{
    o->output = dup(*near);
    ASSERT_GE(o->output, 0);
    close_open(near);
}

void open_socket(Opened* o)
{
    take_as_output(o, &o->socket_near);
}

void open_pipe(Opened* o)
{
    take_as_output(o, &o->pipe_near);
    close_open(&o->far);
    o->far = o->pipe_far;
    o->pipe_far = -1;
}

void open_early_socket(Opened* o)
{
    connect_pair(&o->early, &o->early_far);
}

void far_end_closes(Opened* o)
{
    close_open(&o->far);
}

void early_far_end_closes(Opened* o)
{
    close_open(&o->early_far);
}

void far_end_stops_writing(Opened* o)
{
    ASSERT_EQ(shutdown(o->far, SHUT_WR), 0);
}

void far_end_writes(Opened* o)
{
    ASSERT_EQ(write(o->far, "reply", 5), 5);
}

// The library closes its end (after its server failed) and opens another
// socket, which takes the same descriptor number.
void output_end_reused(Opened* o)
{
    const int number = o->output;
    close_open(&o->output);
    close_open(&o->far);
    int near = -1;
    int far = -1;
    connect_pair(&near, &far);
    if (near != number) {
        ASSERT_EQ(dup2(near, number), number);
        close(near);
    }
    o->output = number;
    o->far = far;
}

void output_end_closes(Opened* o)
{
    close_open(&o->output);
}

const WatchCase watch_cases[] = {
    {"nothing opened", nothing, nothing, nothing, false},
    {"a connection that stays", nothing, open_socket, nothing, false},
    {"the server sends data", nothing, open_socket, far_end_writes, false},
    {"the server closes its end", nothing, open_socket, far_end_closes, true},
    {"the server stops writing", nothing, open_socket, far_end_stops_writing, true},
    {"the library closes its end", nothing, open_socket, output_end_closes, true},
    {"another socket under the same number", nothing, open_socket, output_end_reused, true},
    {"a pipe whose writer closes", nothing, open_pipe, far_end_closes, false},
    {"a connection older than the output closes", open_early_socket, nothing, early_far_end_closes, false},
};

TEST(MusicOutputWatch, SeesTheOutputsOwnConnectionClosedAndNothingElse)
{
    for (const WatchCase& c : watch_cases) {
        SCOPED_TRACE(c.name);
        Opened opened;
        MusicOutputWatch watch = music_output_watch_new();
        make_far_ends(&opened);
        c.before(&opened);
        music_output_watch_before(&watch);
        c.open(&opened);
        music_output_watch_after(&watch);
        EXPECT_FALSE(music_output_watch_closed(&watch)) << "closed before anything happened";
        c.later(&opened);
        EXPECT_EQ(music_output_watch_closed(&watch), c.closed);
        close_all(&opened);
    }
}

// Looking takes nothing from the connection: what the server sent is still
// there for the library to read, and the look can be repeated.
TEST(MusicOutputWatch, LookingReadsNothing)
{
    Opened opened;
    MusicOutputWatch watch = music_output_watch_new();
    make_far_ends(&opened);
    music_output_watch_before(&watch);
    open_socket(&opened);
    music_output_watch_after(&watch);
    far_end_writes(&opened);
    for (int look = 0; look < 3; ++look)
        EXPECT_FALSE(music_output_watch_closed(&watch));
    char reply[8] = {};
    ASSERT_EQ(fcntl(opened.output, F_SETFL, O_NONBLOCK), 0);
    EXPECT_EQ(read(opened.output, reply, sizeof reply), 5);
    EXPECT_EQ(std::string(reply), "reply");
    close_all(&opened);
}

// A new note forgets the sockets of the output before; a new watch has none.
TEST(MusicOutputWatch, ANewNoteForgetsTheOldOutput)
{
    Opened first;
    MusicOutputWatch watch = music_output_watch_new();
    EXPECT_TRUE(watch.sockets.empty());
    make_far_ends(&first);
    music_output_watch_before(&watch);
    open_socket(&first);
    music_output_watch_after(&watch);
    ASSERT_EQ(watch.sockets.size(), 1u);
    music_output_watch_before(&watch);
    music_output_watch_after(&watch);
    EXPECT_TRUE(watch.sockets.empty());
    far_end_closes(&first);
    EXPECT_FALSE(music_output_watch_closed(&watch));
    close_all(&first);
}

// When the descriptors could not be listed before the open (the process had
// none to spare), every socket would look new afterwards: the watch keeps
// nothing instead, and so never takes another connection for the output's.
TEST(MusicOutputWatch, WatchesNothingWithoutTheListingFromBefore)
{
    Opened opened;
    make_far_ends(&opened);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filling;
    for (int copy = dup(0); copy >= 0; copy = dup(0))
        filling.push_back(copy);
    MusicOutputWatch watch = music_output_watch_new();
    music_output_watch_before(&watch);
    for (int copy : filling)
        close(copy);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_FALSE(watch.listed);
    open_socket(&opened);
    music_output_watch_after(&watch);
    EXPECT_TRUE(watch.sockets.empty());
    far_end_closes(&opened);
    EXPECT_FALSE(music_output_watch_closed(&watch));
    close_all(&opened);
}

} // namespace

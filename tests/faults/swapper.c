// Plays the other user of a shared folder while a tool runs there: swaps names over and over.
//
//   swapper exchange A B             swaps the entries A and B (renameat2 with RENAME_EXCHANGE)
//   swapper flip NAME LINK FILE copy makes NAME a symlink to LINK, then a new copy of FILE
//   swapper flip NAME LINK FILE link makes NAME a symlink to LINK, then a hard link to FILE
//
// Every replacement of NAME is one rename, so NAME always exists. Runs until SIGTERM, at most 60
// seconds; exits 1 with the reason when a step fails, 0 otherwise.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static volatile sig_atomic_t stopped;

static void Stop(int signal) {
  (void)signal;
  stopped = 1;
}

static int Failed(const char* what, const char* path) {
  fprintf(stderr, "swapper: %s %s: %s\n", what, path, strerror(errno));
  return 1;
}

static int Exchange(const char* a, const char* b) {
  while (!stopped) {
    if (renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) != 0) return Failed("exchange", a);
  }
  return 0;
}

// The content of `path`, read once (at most 64 KiB).
static char content[1 << 16];
static ssize_t contentSize;

static int ReadContent(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failed("open", path);
  contentSize = read(fd, content, sizeof content);
  close(fd);
  return contentSize < 0 ? Failed("read", path) : 0;
}

// Puts a new regular file at `staging`: a copy of the content, or a hard link to `file`.
static int StageFile(const char* staging, const char* file, int asCopy) {
  unlink(staging);
  if (!asCopy) return link(file, staging) == 0 ? 0 : Failed("link", staging);
  const int fd = open(staging, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Failed("create", staging);
  const ssize_t put = write(fd, content, (size_t)contentSize);
  close(fd);
  return put == contentSize ? 0 : Failed("write", staging);
}

static int Flip(const char* name, const char* linkTarget, const char* file, int asCopy) {
  char staging[4096];
  if (snprintf(staging, sizeof staging, "%s.flip", name) >= (int)sizeof staging) return 1;
  if (asCopy && ReadContent(file) != 0) return 1;
  while (!stopped) {
    unlink(staging);
    if (symlink(linkTarget, staging) != 0) return Failed("symlink", staging);
    if (rename(staging, name) != 0) return Failed("rename", staging);
    if (StageFile(staging, file, asCopy) != 0) return 1;
    if (rename(staging, name) != 0) return Failed("rename", staging);
  }
  return 0;
}

int main(int argc, char** argv) {
  signal(SIGTERM, Stop);
  alarm(60);
  if (argc == 4 && strcmp(argv[1], "exchange") == 0) return Exchange(argv[2], argv[3]);
  if (argc == 6 && strcmp(argv[1], "flip") == 0) {
    return Flip(argv[2], argv[3], argv[4], strcmp(argv[5], "copy") == 0);
  }
  fprintf(stderr, "usage: swapper exchange A B | swapper flip NAME LINK FILE copy|link\n");
  return 2;
}

// A read-only FUSE mirror of a folder whose reads of chosen files fail, for
// the tests of the real program: a medium that answers a read with EIO (at
// once, or after some bytes), or a file that ends before the size it was
// said to have.
//
// Usage: faultfs SOURCE MOUNTPOINT [--eio NAME] [--eio-after BYTES NAME]
//                [--short BYTES NAME]... [FUSE options, e.g. -f]
// NAME is a path under SOURCE, such as /02.txt.
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Fault { EioAtOnce, EioAfter, EndsEarly };

struct Rule
{
    Fault fault;
    long long bytes;
    const char *name;
};

const char *source;
Rule rules[16];
int ruleCount;

void realPath(char *out, const char *path)
{
    snprintf(out, PATH_MAX, "%s%s", source, path);
}

const Rule *ruleFor(const char *path)
{
    for (int i = 0; i < ruleCount; ++i) {
        if (strcmp(rules[i].name, path) == 0)
            return &rules[i];
    }
    return nullptr;
}

int fs_getattr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
    (void)fi;
    char real[PATH_MAX];
    realPath(real, path);
    return lstat(real, st) == 0 ? 0 : -errno;
}

int fs_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info *fi,
               enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)fi;
    (void)flags;
    char real[PATH_MAX];
    realPath(real, path);
    DIR *dir = opendir(real);
    if (!dir)
        return -errno;
    for (struct dirent *entry; (entry = readdir(dir));)
        fill(buf, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    closedir(dir);
    return 0;
}

int fs_open(const char *path, struct fuse_file_info *fi)
{
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    char real[PATH_MAX];
    realPath(real, path);
    const int fd = open(real, O_RDONLY);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    // Every read of a file that fails comes here, never from the kernel's
    // cache of an earlier one; the others may be cached (and mapped, to run
    // a program from the mirror).
    fi->direct_io = ruleFor(path) != nullptr;
    return 0;
}

int fs_read(const char *path, char *buf, size_t size, off_t offset, struct fuse_file_info *fi)
{
    const Rule *rule = ruleFor(path);
    if (rule && rule->fault == Fault::EioAtOnce)
        return -EIO;
    if (rule && offset >= rule->bytes)
        return rule->fault == Fault::EioAfter ? -EIO : 0;
    if (rule && offset + (long long)size > rule->bytes)
        size = size_t(rule->bytes - offset);
    const ssize_t n = pread(int(fi->fh), buf, size, offset);
    return n < 0 ? -errno : int(n);
}

int fs_release(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    close(int(fi->fh));
    return 0;
}

fuse_operations operations()
{
    fuse_operations ops{};
    ops.getattr = fs_getattr;
    ops.open = fs_open;
    ops.read = fs_read;
    ops.release = fs_release;
    ops.readdir = fs_readdir;
    return ops;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        fprintf(stderr,
                "usage: %s SOURCE MOUNTPOINT [--eio NAME] [--eio-after BYTES NAME] [--short BYTES NAME]...\n",
                argv[0]);
        return 2;
    }
    source = realpath(argv[1], nullptr);
    if (!source) {
        perror(argv[1]);
        return 2;
    }
    char *fuse_argv[64] = {argv[0], argv[2]};
    int fuse_argc = 2;
    for (int i = 3; i < argc; ++i) {
        if (ruleCount < 16 && strcmp(argv[i], "--eio") == 0 && i + 1 < argc) {
            rules[ruleCount++] = Rule{Fault::EioAtOnce, 0, argv[++i]};
        } else if (ruleCount < 16 &&
                   (strcmp(argv[i], "--eio-after") == 0 || strcmp(argv[i], "--short") == 0) && i + 2 < argc) {
            const Fault fault = strcmp(argv[i], "--short") == 0 ? Fault::EndsEarly : Fault::EioAfter;
            rules[ruleCount++] = Rule{fault, atoll(argv[i + 1]), argv[i + 2]};
            i += 2;
        } else if (fuse_argc < 63) {
            fuse_argv[fuse_argc++] = argv[i];
        }
    }
    const fuse_operations ops = operations();
    return fuse_main(fuse_argc, fuse_argv, &ops, nullptr);
}

/* A VM library another user plants: loading it runs its constructor, which leaves a mark beside
 * the library naming the user it ran as. A start that leaves the mark ran another user's code. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

__attribute__((constructor)) static void leaveMark(void) {
    Dl_info info;
    if (dladdr((void*)&leaveMark, &info) == 0 || info.dli_fname == NULL) return;
    char path[4096];
    if (snprintf(path, sizeof path, "%s.ran-as-%u", info.dli_fname, (unsigned)getuid()) >= (int)sizeof path)
        return;
    FILE* f = fopen(path, "w");
    if (f != NULL) fclose(f);
}

/* winrun [-n | -f OUT ERR | -p OUT ERR] FILE: starts the command line held in FILE (UTF-8) as a
   new process, prints "pid=N" with its process id, waits for it and prints "exit=0xXXXXXXXX"
   with the 32-bit exit code that Windows reports for it (under Wine the caller's own exit status
   keeps only the low 8 bits). The command line travels in a file so that no Unix-side character
   set conversion touches it: the program receives its arguments in the Windows code page, as
   from any Windows caller. Its standard streams are ours; with -n it gets none (as a GUI program
   started from Explorer). With -f its standard output and error are the files OUT and ERR,
   created here as a command prompt does for "> OUT 2> ERR"; with -p they are pipes whose every
   byte is written to OUT and ERR, as for "| more". */
#include <windows.h>
#include <stdio.h>
#include <string.h>

/* A pipe's reading end and the file that receives what arrives. */
struct Drain {
    HANDLE from;
    HANDLE to;
};

static DWORD WINAPI drain(LPVOID param) {
    struct Drain* d = (struct Drain*)param;
    char buffer[4096];
    DWORD n = 0, written = 0;
    while (ReadFile(d->from, buffer, sizeof buffer, &n, NULL) && n > 0)
        if (!WriteFile(d->to, buffer, n, &written, NULL)) break;
    return 0;
}

static HANDLE createOutput(const char* name) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, NULL);
}

int main(int argc, char** argv) {
    char mode = 0;
    if (argc == 3 && strcmp(argv[1], "-n") == 0) mode = 'n';
    if (argc == 5 && (strcmp(argv[1], "-f") == 0 || strcmp(argv[1], "-p") == 0)) mode = argv[1][1];
    if (argc != 2 && mode == 0) {
        fprintf(stderr, "usage: winrun [-n | -f OUT ERR | -p OUT ERR] FILE\n");
        return 125;
    }
    const char* name = argv[argc - 1];
    FILE* in = fopen(name, "rb");
    if (!in) {
        fprintf(stderr, "winrun: cannot read %s\n", name);
        return 125;
    }
    char utf8[32768];
    size_t n = fread(utf8, 1, sizeof utf8 - 1, in);
    fclose(in);
    while (n > 0 && (utf8[n - 1] == '\n' || utf8[n - 1] == '\r')) --n;
    utf8[n] = '\0';

    static wchar_t command[32768];
    if (!MultiByteToWideChar(CP_UTF8, 0, utf8, -1, command, 32768)) return 125;

    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = mode == 'n' ? NULL : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = mode == 'n' ? NULL : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = mode == 'n' ? NULL : GetStdHandle(STD_ERROR_HANDLE);
    struct Drain drains[2];
    HANDLE threads[2] = {NULL, NULL};
    if (mode == 'f' || mode == 'p') {
        HANDLE* ends[2] = {&startup.hStdOutput, &startup.hStdError};
        for (int i = 0; i < 2; ++i) {
            HANDLE file = createOutput(argv[2 + i]);
            if (file == INVALID_HANDLE_VALUE) {
                fprintf(stderr, "winrun: cannot create %s\n", argv[2 + i]);
                return 125;
            }
            if (mode == 'f') {
                *ends[i] = file;
                continue;
            }
            SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
            HANDLE read = NULL, write = NULL;
            if (!CreatePipe(&read, &write, &inherit, 0) ||
                !SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0)) {
                fprintf(stderr, "winrun: cannot create a pipe\n");
                return 125;
            }
            *ends[i] = write;
            drains[i].from = read;
            drains[i].to = file;
            threads[i] = CreateThread(NULL, 0, drain, &drains[i], 0, NULL);
            if (threads[i] == NULL) return 125;
        }
    }
    if (!CreateProcessW(NULL, command, NULL, NULL, mode != 'n', 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "winrun: cannot start %s (error %lu)\n", utf8, GetLastError());
        return 126;
    }
    printf("pid=%lu\n", (unsigned long)process.dwProcessId);
    fflush(stdout);
    if (mode == 'f' || mode == 'p') {
        /* Only the program holds the writing ends now: the pipes end when it does. */
        CloseHandle(startup.hStdOutput);
        CloseHandle(startup.hStdError);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    if (mode == 'p') WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    printf("exit=0x%08lX\n", (unsigned long)code);
    fflush(stdout);
    return 0;
}

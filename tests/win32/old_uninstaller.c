/* Stands in for the uninstaller of a release made by the packaging tool's default installer:
   it writes the command line it was given to "uninstalled.txt" beside itself, after a pause
   that shows whether its caller waited for it, and removes nothing. */
#include <windows.h>
#include <string.h>

int main(void) {
    char path[MAX_PATH + 32];
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    char* slash = strrchr(path, '\\');
    if (slash == NULL) return 1;
    strcpy(slash + 1, "uninstalled.txt");
    Sleep(1000);
    HANDLE mark = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (mark == INVALID_HANDLE_VALUE) return 1;
    const char* line = GetCommandLineA();
    DWORD written = 0;
    WriteFile(mark, line, (DWORD)strlen(line), &written, NULL);
    CloseHandle(mark);
    return 0;
}

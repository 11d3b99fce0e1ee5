/* A jvm.dll that stands where nobody should look for one: in the working folder. Loading it
   leaves the file "planted.mark" in the working folder; it offers no VM. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        HANDLE mark =
            CreateFileA("planted.mark", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
    }
    return TRUE;
}

__declspec(dllexport) int __stdcall JNI_GetDefaultJavaVMInitArgs(void* args) {
    (void)args;
    return -1;
}

__declspec(dllexport) int __stdcall JNI_CreateJavaVM(void** vm, void** env, void* args) {
    (void)vm;
    (void)env;
    (void)args;
    return -1;
}

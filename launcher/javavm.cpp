#include "javavm.h"

#include "javacalls.h"
#include "kestrel.h"
#include "paths.h"
#include "platform/platform.h"
#include "texts.h"
#include "trace.h"
#include "vmhooks.h"
#include "vmoptions.h"

#include <vector>

namespace kestrel {
namespace {

// Set when the VM library has the other processor width.
std::optional<platform::WidthMismatch> widthMismatch;

} // namespace

JNIEnv* createJavaVm(char* text) {
    buildVmOptions();
    if (!vmOptions.versionNeeded.empty()) return nullptr;
    prependPath(vmOptions.jvmDir);

    trace("VM folder: " + (vmOptions.jvmDir.empty() ? std::string("(none)") : vmOptions.jvmDir));
    void* library = platform::loadJvmLibrary(vmOptions.jvmDir);
    if (library == nullptr) {
        trace("VM library: not loadable");
        widthMismatch = platform::vmWidthMismatch(vmOptions.jvmDir);
        return nullptr;
    }
    trace("VM library: " + platform::libraryPath(library));
    using GetDefaultArgs = jint(JNICALL*)(void*);
    using CreateVm = jint(JNICALL*)(JavaVM**, void**, void*);
    auto getDefaultArgs =
        reinterpret_cast<GetDefaultArgs>(platform::findSymbol(library, "JNI_GetDefaultJavaVMInitArgs"));
    auto createVm = reinterpret_cast<CreateVm>(platform::findSymbol(library, "JNI_CreateJavaVM"));
    if (getDefaultArgs == nullptr || createVm == nullptr) {
        trace("VM library: no JNI_GetDefaultJavaVMInitArgs or JNI_CreateJavaVM");
        return nullptr;
    }

    // The hooks come first: the VM takes its options in order, and a refusal of an earlier one
    // would be written before the hooks were known. Every VMARGS option is passed: the option
    // list grows as needed.
    std::vector<std::string> texts = composeVmOptions(text);
    std::vector<JavaVMOption> options = vmHookOptions();
    for (const JavaVMOption& hook : options)
        trace("VM option: " + std::string(hook.optionString) + " (hook)");
    for (std::string& option : texts) {
        options.push_back(JavaVMOption{option.data(), nullptr});
        trace("VM option: " + option);
    }
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_2;
    args.nOptions = jint(options.size());
    args.options = options.data();
    args.ignoreUnrecognized = JNI_TRUE;

    getDefaultArgs(&args);
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    beginVmCreation();
    const jint created = createVm(&vm, reinterpret_cast<void**>(&env), &args);
    endVmCreation(created == JNI_OK && env != nullptr);
    if (created != JNI_OK || env == nullptr) {
        trace("JNI_CreateJavaVM failed with " + std::to_string(created));
        return nullptr;
    }
    javaVm = vm;
    mainEnv = env;
    for (const auto& [name, value] : vmOptions.lateProperties) {
        trace("VM property set now: " + name + "=" + value);
        setSystemProperty(env, name.c_str(), value.c_str());
    }
    return mainEnv;
}

std::string vmFailureMessage() {
    if (!vmOptions.versionNeeded.empty()) return createVmFailedBecause(vmOptions.versionNeeded);
    if (widthMismatch)
        return createVmFailedBecause(
            text(Text::WidthMismatch, {widthMismatch->library, std::to_string(widthMismatch->libraryBits),
                                       std::to_string(widthMismatch->ownBits)}));
    return vmCreationFailureText();
}

} // namespace kestrel

/*
 * Turns the launch configuration into a running VM on the calling thread. The runtime lookup fills
 * config.vm first, then the VM library is loaded from the folder it names, two JNI entry points
 * are resolved, and the hooks and option texts go to JNI_CreateJavaVM. Each failure before the VM
 * exists returns a null environment with a text for the user; once it exists, a step that misses
 * no longer stops the launch.
 */
#include "javavm.h"

#include "javacalls.h"
#include "kestrel.h"
#include "common/paths.h"
#include "launch_config.h"
#include "platform/platform.h"
#include "texts.h"
#include "common/trace.h"
#include "vmhooks.h"
#include "vmoptions.h"

#include <vector>

namespace kestrel {
namespace {

VmCreation notCreated(const std::string& reason) { return {nullptr, createVmFailedBecause(reason)}; }

} // namespace

VmCreation createJavaVm(LaunchConfig& config) {
    // Must run before anything reads config.vm; a non-empty result is the reason why no runtime
    // fits.
    if (const std::string versionNeeded = buildVmOptions(config); !versionNeeded.empty())
        return notCreated(versionNeeded);
    const VmOptionState& vmOptions = config.vm;
    prependPath(vmOptions.jvmDir);

    trace("VM folder: " + (vmOptions.jvmDir.empty() ? std::string("(none)") : vmOptions.jvmDir));
    void* library = platform::loadJvmLibrary(vmOptions.jvmDir);
    if (library == nullptr) {
        trace("VM library: not loadable");
        // Asked only after the load has failed, to explain it; without a mismatch the failure is
        // reported with no reason.
        const std::optional<platform::WidthMismatch> width = platform::vmWidthMismatch(vmOptions.jvmDir);
        if (!width) return notCreated("");
        return notCreated(text(Text::WidthMismatch, {width->library, std::to_string(width->libraryBits),
                                                     std::to_string(width->ownBits)}));
    }
    trace("VM library: " + platform::libraryPath(library));
    using GetDefaultArgs = jint(JNICALL*)(void*);
    using CreateVm = jint(JNICALL*)(JavaVM**, void**, void*);
    auto getDefaultArgs =
        reinterpret_cast<GetDefaultArgs>(platform::findSymbol(library, "JNI_GetDefaultJavaVMInitArgs"));
    auto createVm = reinterpret_cast<CreateVm>(platform::findSymbol(library, "JNI_CreateJavaVM"));
    if (getDefaultArgs == nullptr || createVm == nullptr) {
        trace("VM library: no JNI_GetDefaultJavaVMInitArgs or JNI_CreateJavaVM");
        return notCreated("");
    }

    // The hooks come first: the VM takes its options in order, and a refusal of an earlier one
    // would be written before the hooks were known. Every VMARGS option is passed: the option
    // list grows as needed.
    std::vector<std::string> texts = composeVmOptions(config);
    std::vector<JavaVMOption> options = vmHookOptions();
    for (const JavaVMOption& hook : options)
        trace("VM option: " + std::string(hook.optionString) + " (hook)");
    // Taken by reference because each JavaVMOption only points into its string: `texts` has to
    // stay alive and unchanged until createVm returns.
    for (std::string& option : texts) {
        options.push_back(JavaVMOption{option.data(), nullptr});
        trace("VM option: " + option);
    }
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_2;
    args.nOptions = jint(options.size());
    // Read after the last push_back, since a growing vector moves its storage and would leave this
    // pointer dangling.
    args.options = options.data();
    args.ignoreUnrecognized = JNI_TRUE;

    getDefaultArgs(&args);
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    beginVmCreation();
    const jint created = createVm(&vm, reinterpret_cast<void**>(&env), &args);
    // Closes the bracket opened before createVm on success and failure alike, ahead of
    // vmCreationWords below.
    endVmCreation(created == JNI_OK && env != nullptr);
    if (created != JNI_OK || env == nullptr) {
        trace("JNI_CreateJavaVM failed with " + std::to_string(created));
        return notCreated(vmCreationWords());
    }
    // Set only on success, so after a failed creation javaVm stays null.
    javaVm = vm;
    mainEnv = env;
    // The standard descriptors write to the real streams again, as the application's own
    // commands (a --version, a save tool's output) expect.
    if (const auto handles = platform::javaStandardHandles();
        handles && !setStandardHandles(env, jlong(handles->output), jlong(handles->error)))
        trace("VM standard descriptors: not both could be pointed at the real standard output and error");
    // These go through System.setProperty because the VM already runs; the trace line precedes the
    // attempt and does not show that it succeeded.
    for (const auto& [name, value] : vmOptions.lateProperties) {
        trace("VM property set now: " + name + "=" + value);
        setSystemProperty(env, name.c_str(), value.c_str());
    }
    return {env, {}};
}

} // namespace kestrel

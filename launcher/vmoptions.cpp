#include "vmoptions.h"

#include "kestrel.h"
#include "platform/platform.h"
#include "required_version.h"
#include "resources.h"
#include "sharing.h"
#include "trace.h"
#include "user_options.h"
#include "vmhooks.h"

namespace kestrel {

VmOptionState vmOptions;

ExeLocation describeExecutable(const std::string& fullPath, char sep) {
    ExeLocation loc;
    const std::size_t last = fullPath.rfind(sep);
    if (last == std::string::npos) {
        loc.fileName = fullPath;
    } else {
        loc.exeDir = fullPath.substr(0, last);
        loc.fileName = fullPath.substr(last + 1);
    }
    const std::size_t parentCut = loc.exeDir.rfind(sep);
    if (parentCut != std::string::npos) {
        loc.hasParent = true;
        loc.parentDir = loc.exeDir.substr(0, parentCut);
    }
    const std::size_t dot = loc.fileName.rfind('.');
    loc.baseName = dot == std::string::npos ? loc.fileName : loc.fileName.substr(0, dot);
    return loc;
}

std::string selfContainedDir(const std::string& dir, char sep) {
    if (dir.find(sep) == std::string::npos) return dir + sep;
    return dir;
}

void prependPath(const std::string& dir) {
    // An empty entry in PATH names the working directory on POSIX: none is ever added, neither
    // for an empty dir nor after it when PATH was empty.
    if (dir.empty()) return;
    std::string old;
    platform::getEnv("PATH", old);
    platform::setEnv("PATH", old.empty() ? dir : dir + platform::listSeparator() + old);
}

void buildVmOptions() {
    const char sep = platform::pathSeparator();
    const char list = platform::listSeparator();
    VmOptionState& o = vmOptions;
    o.jvmDir.clear();
    o.extDirsOption.clear();
    o.libraryPathOption.clear();
    o.classPathOption.clear();
    o.versionNeeded.clear();

    const ExeLocation loc = describeExecutable(platform::executablePath(), sep);
    o.appPathOption = "-Djava.application.path=" + loc.exeDir;
    o.appNameOption = "-Djava.application.name=" + loc.fileName;

    const std::string policy = loc.exeDir + sep + loc.baseName + ".policy";
    o.policyOption = platform::pathExists(policy) ? "-Djava.security.policy=" + policy : "";

    // A runtime placed beside the executable, or one level up.
    std::vector<std::string> besides{loc.exeDir + sep + "jre"};
    if (loc.hasParent) besides.push_back(loc.parentDir + sep + "jre");
    for (const std::string& jre : besides) {
        if (!platform::isDirectory(jre)) {
            traceRuntimeCandidate("beside the executable", jre, "no such folder");
            continue;
        }
        if (const std::string refused = checkRuntimeVersion("beside the executable", jre);
            !refused.empty()) {
            traceRuntimeCandidate("beside the executable", jre, refused.c_str());
            continue;
        }
        platform::setEnv("JAVA_HOME", jre);
        o.jvmDir = platform::sideBySideJvmDir(jre);
        o.javaHome = jre;
        traceRuntimeCandidate("beside the executable", jre, nullptr);
        break;
    }

    if (o.jvmDir.empty()) {
        platform::InstalledRuntime installed;
        const bool found = platform::findInstalledRuntime(installed, &checkRuntimeVersion);
        o.jvmDir = installed.jvmDir;
        if (!found) {
            trace("no installed runtime found");
            o.versionNeeded = versionNeededText();
            return; // the three list options stay empty
        }
        o.javaHome = installed.javaHome;
    }

    // The executable's own folder where a bare "." would name the working directory.
    const std::string self = selfContainedDir(loc.exeDir, sep);
    // With class-data sharing the application comes from memory alone: no folder on the class path.
    o.classPathOption = launchFlags.sharing ? sharing::classPathOption(platform::executablePath())
                                            : "-Djava.class.path=" + self;
    o.extDirsOption = "-Djava.ext.dirs=" + self + list;
    o.libraryPathOption = "-Djava.library.path=" + self + list;

    auto addLib = [&](const std::string& lib) {
        if (!platform::isDirectory(lib)) return;
        if (!launchFlags.sharing) o.classPathOption += list + lib;
        o.extDirsOption += lib + list;
        o.libraryPathOption += lib + list;
        prependPath(lib);
    };
    addLib(loc.exeDir + sep + "lib");
    if (loc.hasParent) addLib(loc.parentDir + sep + "lib");

    o.extDirsOption += o.javaHome + sep + "lib" + sep + "ext";

    std::string path;
    if (platform::getEnv("PATH", path) && !path.empty())
        o.libraryPathOption += path;
    else
        o.libraryPathOption.pop_back(); // a trailing empty entry would mean the working directory
}

std::string vmFailureMessage() {
    if (!vmOptions.versionNeeded.empty()) return vmOptions.versionNeeded;
    if (!vmOptions.widthMismatch.empty()) return vmOptions.widthMismatch;
    return vmCreationFailureText();
}

std::vector<std::string> composeVmOptions(char* text) {
    const VmOptionState& o = vmOptions;
    const char sep = platform::pathSeparator();
    // A modular runtime (9 and later) refuses java.ext.dirs; its lib folders are on the class
    // path already. The AWT toolkit option is left out: Toolkit is no AWT toolkit class.
    const bool modular =
        !o.javaHome.empty() && platform::pathExists(o.javaHome + sep + "lib" + sep + "modules");
    std::vector<std::string> options;
    options.push_back(o.appPathOption);
    options.push_back(o.appNameOption);
    options.push_back(o.classPathOption);
    if (!modular) options.push_back(o.extDirsOption);
    options.push_back(o.libraryPathOption);
    if (!o.policyOption.empty()) {
        options.emplace_back("-Djava.security.manager");
        options.push_back(o.policyOption);
    }
    sharing::appendOptions(options, o.javaHome, o.jvmDir); // before VMARGS, which may override
    if (text != nullptr)
        while (char* arg = nextVmArg(text)) options.emplace_back(arg);
    // The user's own options last: they override the packed ones.
    for (std::string& option :
         readUserOptions(userOptionsPath(platform::executablePath(), sep)))
        options.push_back(std::move(option));
    return options;
}

char* VmArgTokenizer::next(char* text) {
    if (next_ == nullptr && scan_ == nullptr) next_ = text;
    scan_ = next_;
    if (next_ == nullptr) return nullptr;
    for (;;) {
        if (*scan_ == '\0') {
            if (scan_ == next_) return nullptr;
            char* option = next_;
            next_ = nullptr;
            return option;
        }
        if (*scan_ == ' ' && scan_[1] == '-') {
            *scan_ = '\0';
            char* option = next_;
            next_ = scan_ + 1;
            return option;
        }
        ++scan_;
    }
}

char* nextVmArg(char* text) {
    static VmArgTokenizer tokenizer;
    return tokenizer.next(text);
}

JNIEnv* createJavaVm(char* text) {
    buildVmOptions();
    if (!vmOptions.versionNeeded.empty()) return nullptr;
    prependPath(vmOptions.jvmDir);

    trace("VM folder: " + (vmOptions.jvmDir.empty() ? std::string("(none)") : vmOptions.jvmDir));
    void* library = platform::loadJvmLibrary(vmOptions.jvmDir);
    if (library == nullptr) {
        trace("VM library: not loadable");
        vmOptions.widthMismatch = platform::vmWidthMismatch(vmOptions.jvmDir);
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
    return mainEnv;
}

} // namespace kestrel

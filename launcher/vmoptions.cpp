#include "vmoptions.h"

#include "paths.h"
#include "platform/platform.h"
#include "required_version.h"
#include "resources.h"
#include "sharing.h"
#include "sharing_aot.h"
#include "trace.h"
#include "user_options.h"

namespace kestrel {

VmOptionState vmOptions;

void buildVmOptions() {
    const char sep = platform::pathSeparator();
    const char list = platform::listSeparator();
    VmOptionState& o = vmOptions;
    o.jvmDir.clear();
    o.extDirsOption.clear();
    o.libraryPathOption.clear();
    o.classPathOption.clear();
    o.versionNeeded.clear();

    const ExeLocation loc = thisExecutable();
    o.appPathOption = "-Djava.application.path=" + loc.exeDir;
    o.appNameOption = "-Djava.application.name=" + loc.fileName;

    // Whatever is taken from beside the executable or one level up must be out of other users'
    // reach: what they could change is passed over as if it were not there.
    auto trusted = [](const char* what, const std::string& path) {
        const std::string reason = platform::untrustedReason(path);
        if (!reason.empty()) trace(std::string(what) + " passed over, open to other users: " + reason);
        return reason.empty();
    };

    const std::string policy = loc.exeDir + sep + loc.baseName + ".policy";
    // The VM reads the policy itself: a folder, FIFO or device there would fail or hold up its start.
    o.policyOption = platform::isRegularFile(policy) && trusted("policy file", policy)
                         ? "-Djava.security.policy=" + policy
                         : "";

    // A runtime placed beside the executable, or one level up.
    std::vector<std::string> besides{loc.exeDir + sep + "jre"};
    if (loc.hasParent) besides.push_back(loc.parentDir + sep + "jre");
    for (const std::string& jre : besides) {
        if (!platform::isDirectory(jre)) {
            traceRuntimeCandidate("beside the executable", jre, "no such folder");
            continue;
        }
        // The runtime's root and the folder its VM library is loaded from.
        const std::string jvmDir = platform::sideBySideJvmDir(jre);
        std::string reason = platform::untrustedReason(jre);
        if (reason.empty() && platform::isDirectory(jvmDir)) reason = platform::untrustedReason(jvmDir);
        if (!reason.empty()) {
            traceRuntimeCandidate("beside the executable", jre, ("open to other users: " + reason).c_str());
            continue;
        }
        if (const std::string refused = checkRuntimeVersion("beside the executable", jre); !refused.empty()) {
            traceRuntimeCandidate("beside the executable", jre, refused.c_str());
            continue;
        }
        platform::setEnv("JAVA_HOME", jre);
        o.jvmDir = jvmDir;
        o.javaHome = jre;
        traceRuntimeCandidate("beside the executable", jre, nullptr);
        break;
    }

    if (o.jvmDir.empty()) {
        const platform::InstalledRuntime installed = platform::findInstalledRuntime(&checkRuntimeVersion);
        o.jvmDir = installed.jvmDir;
        if (!installed.javaHome) {
            trace("no installed runtime found");
            o.versionNeeded = versionNeededText();
            return; // the three list options stay empty
        }
        o.javaHome = *installed.javaHome;
    }

    // The executable's own folder where a bare "." would name the working directory.
    const std::string self = selfContainedDir(loc.exeDir, sep);
    // With class-data sharing the application comes from memory alone: no folder on the class path.
    o.classPathOption = "-Djava.class.path=" + self;
    o.libJars.clear();
    o.extDirsOption = "-Djava.ext.dirs=" + self + list;
    o.libraryPathOption = "-Djava.library.path=" + self + list;

    auto addLib = [&](const std::string& lib) {
        if (!platform::isDirectory(lib) || !trusted("lib folder", lib)) return;
        o.classPathOption += list + lib;
        if (launchFlags.sharing) {
            const std::vector<std::string> jars = platform::jarsIn(lib); // the folder's stand-ins with CDS
            o.libJars.insert(o.libJars.end(), jars.begin(), jars.end());
        }
        o.extDirsOption += lib + list;
        o.libraryPathOption += lib + list;
        prependPath(lib);
    };
    addLib(loc.exeDir + sep + "lib");
    if (loc.hasParent) addLib(loc.parentDir + sep + "lib");

    o.extDirsOption += o.javaHome + sep + "lib" + sep + "ext";

    if (const std::string path = platform::getEnv("PATH").value_or(""); !path.empty())
        o.libraryPathOption += path;
    else
        o.libraryPathOption.pop_back(); // a trailing empty entry would mean the working directory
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
    const std::size_t classPath = options.size();
    options.push_back(o.classPathOption);
    if (!modular) options.push_back(o.extDirsOption);
    options.push_back(o.libraryPathOption);
    if (!o.policyOption.empty()) {
        options.emplace_back("-Djava.security.manager");
        options.push_back(o.policyOption);
    }
    sharing::appendOptions(options, classPath, o.javaHome, o.jvmDir,
                           o.libJars); // before VMARGS, which may override
    if (text != nullptr)
        while (char* arg = nextVmArg(text)) options.emplace_back(arg);
    // The user's own options last: they override the packed ones.
    for (std::string& option : readUserOptions(userOptionsPath(platform::executablePath(), sep)))
        options.push_back(std::move(option));
    sharing::aot::useVmOptions(options);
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

} // namespace kestrel

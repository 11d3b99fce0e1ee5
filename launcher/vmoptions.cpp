#include "vmoptions.h"

#include "common/paths.h"
#include "launch_config.h"
#include "platform/platform.h"
#include "required_version.h"
#include "sharing.h"
#include "sharing_aot.h"
#include "common/trace.h"
#include "user_options.h"

#include <initializer_list>

namespace kestrel {
namespace {

// `path` as the VM's option text reads it; none, traced, where it has no such form.
std::optional<std::string> forVm(const std::string& path) {
    std::optional<std::string> text = platform::vmPath(path);
    if (!text) trace("VM options: " + path + " has no form the VM can read, left out");
    return text;
}

// True when the VM reads `form` as `path` itself, not as another name of the same file.
bool exactly(const std::optional<std::string>& form, const std::string& path) {
    return form && platform::fromVmText(*form) == path;
}

// The entries of a path list that the VM can read, in the VM's form.
std::string listForVm(const std::string& list, char separator) {
    std::string out;
    bool any = false; // an entry is written (it may be empty)
    std::size_t from = 0;
    for (;;) {
        const std::size_t cut = list.find(separator, from);
        const std::string entry =
            list.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
        if (const std::optional<std::string> form = entry.empty() ? entry : forVm(entry)) {
            if (any) out += separator;
            out += *form;
            any = true;
        }
        if (cut == std::string::npos) return out;
        from = cut + 1;
    }
}

} // namespace

std::string buildVmOptions(LaunchConfig& config) {
    const char sep = platform::pathSeparator();
    const char list = platform::listSeparator();
    VmOptionState& o = config.vm;
    o = {};
    const auto checkVersion = [&](const char* source, const std::string& javaHome) {
        return checkRuntimeVersion(config.requiredVersion, source, javaHome, o.passedOver);
    };

    // Paths reach the VM in the form its options can carry. The two properties that may be set
    // once the VM runs get their exact text then where that form is another name of the file.
    const std::string& exePath = config.exePath;
    const ExeLocation& loc = config.exe;
    const std::optional<std::string> exeForVm = forVm(exePath);
    const std::optional<std::string> dirForVm = forVm(loc.exeDir);
    o.appPathOption = dirForVm ? "-Djava.application.path=" + *dirForVm : "";
    o.appNameOption =
        exeForVm ? "-Djava.application.name=" + describeExecutable(*exeForVm, sep).fileName : "";
    if (!exactly(dirForVm, loc.exeDir)) o.lateProperties.emplace_back("java.application.path", loc.exeDir);
    if (!exactly(exeForVm, exePath)) o.lateProperties.emplace_back("java.application.name", loc.fileName);

    // Whatever is taken from beside the executable or one level up must be out of other users'
    // reach: what they could change is passed over as if it were not there.
    auto trusted = [](const char* what, const std::string& path) {
        const std::string reason = platform::untrustedReason(path);
        if (!reason.empty()) trace(std::string(what) + " passed over, open to other users: " + reason);
        return reason.empty();
    };

    // The policy is read while the VM starts: a file URL (ASCII, UTF-8 percent-encoded) where
    // the path has no form of the code page.
    const std::string policy = loc.exeDir + sep + loc.baseName + ".policy";
    // The VM reads the policy itself: a folder, FIFO or device there would fail or hold up its start.
    o.policyOption.clear();
    if (platform::isRegularFile(policy) && trusted("policy file", policy))
        o.policyOption = "-Djava.security.policy=" + platform::vmPath(policy).value_or(fileUrl(policy, sep));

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
        if (const std::string refused = checkVersion("beside the executable", jre); !refused.empty()) {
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
        const platform::InstalledRuntime installed = platform::findInstalledRuntime(checkVersion);
        o.jvmDir = installed.jvmDir;
        if (!installed.javaHome) {
            trace("no installed runtime found");
            // The three list options stay empty.
            return versionNeededText(config.requiredVersion, o.passedOver);
        }
        o.javaHome = *installed.javaHome;
    }

    // The executable's own folder where a bare "." would name the working directory. A folder
    // the VM cannot be told of is left out of the lists (the application itself is in memory).
    const std::optional<std::string> self = forVm(selfContainedDir(loc.exeDir, sep));
    const std::string selfEntry = self ? *self + list : "";
    // With class-data sharing the application comes from memory alone: no folder on the class path.
    o.classPathOption = "-Djava.class.path=" + selfEntry;
    o.libJars.clear();
    o.extDirsOption = "-Djava.ext.dirs=" + selfEntry;
    o.libraryPathOption = "-Djava.library.path=" + selfEntry;

    auto addLib = [&](const std::string& lib) {
        if (!platform::isDirectory(lib) || !trusted("lib folder", lib)) return;
        prependPath(lib);
        const std::optional<std::string> form = forVm(lib);
        if (!form) return;
        o.classPathOption += *form + list;
        if (config.flags.sharing) {
            // With class-data sharing the folder's jars stand in for the folder on the class path.
            for (const std::string& jar : platform::jarsIn(lib))
                if (const std::optional<std::string> jarForm = forVm(jar)) o.libJars.push_back(*jarForm);
        }
        o.extDirsOption += *form + list;
        o.libraryPathOption += *form + list;
    };
    addLib(loc.exeDir + sep + "lib");
    if (loc.hasParent) addLib(loc.parentDir + sep + "lib");
    o.extDirsOption += forVm(o.javaHome + sep + "lib" + sep + "ext").value_or("");
    o.libraryPathOption += listForVm(platform::getEnv("PATH").value_or(""), list);

    // The lists were built with a separator after each entry. A trailing empty entry, or an
    // empty list, would mean the working directory: a list left with no entry the VM can read
    // holds one that never exists instead (the device NUL where not even the executable has a
    // form, which happens only on Windows).
    const std::string noEntry = exeForVm ? *exeForVm + ".no-class-path" : "NUL";
    for (std::string* option : {&o.classPathOption, &o.extDirsOption, &o.libraryPathOption}) {
        if (option->back() == list) option->pop_back();
        if (option->back() == '=') *option += noEntry;
    }
    return {};
}

std::vector<std::string> composeVmOptions(const LaunchConfig& config) {
    const VmOptionState& o = config.vm;
    const char sep = platform::pathSeparator();
    // A modular runtime (9 and later) refuses java.ext.dirs; its lib folders are on the class
    // path already. The AWT toolkit option is left out: Toolkit is no AWT toolkit class.
    const bool modular =
        !o.javaHome.empty() && platform::pathExists(o.javaHome + sep + "lib" + sep + "modules");
    std::vector<std::string> options;
    if (!o.appPathOption.empty()) options.push_back(o.appPathOption);
    if (!o.appNameOption.empty()) options.push_back(o.appNameOption);
    const std::size_t classPath = options.size();
    options.push_back(o.classPathOption);
    if (!modular) options.push_back(o.extDirsOption);
    options.push_back(o.libraryPathOption);
    if (!o.policyOption.empty()) {
        options.emplace_back("-Djava.security.manager");
        options.push_back(o.policyOption);
    }
    // VMARGS, then the user's own options: they override the packed ones. Sharing's options come
    // before both, which may override them too.
    std::vector<std::string> later;
    if (config.vmArgs != nullptr)
        while (char* arg = nextVmArg(config.vmArgs)) later.emplace_back(arg);
    for (std::string& option : readUserOptions(userOptionsPath(config.exePath, sep)))
        later.push_back(std::move(option));
    sharing::appendOptions(options, classPath, config, later);
    options.insert(options.end(), std::make_move_iterator(later.begin()),
                   std::make_move_iterator(later.end()));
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

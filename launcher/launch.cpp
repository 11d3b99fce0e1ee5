#include "forward.h"
#include "handover.h"
#include "javacalls.h"
#include "javavm.h"
#include "kestrel.h"
#include "launch_config.h"
#include "platform/platform.h"
#include "resources.h"
#include "texts.h"

#include <cstdio>
#include <string>

namespace kestrel {

JavaVM* javaVm = nullptr;
JNIEnv* mainEnv = nullptr;
jclass mainClass = nullptr;
jmethodID mainMethod = nullptr;

namespace {

// DefineClass of a class held in a resource into `loader`; a missing resource defines nothing.
jclass defineFromResource(jobject loader, const char* className, const char* resource) {
    const std::uint32_t size = getResourceSize(resource);
    if (size == 0) return nullptr;
    const auto* bytes = reinterpret_cast<const jbyte*>(getResourceBytes(resource));
    return mainEnv->DefineClass(className, loader, bytes, jsize(size));
}

// The inputs of this start, each read once: the resources EXTFLAGS, VMARGS, MINJAVA and JAR, and
// the executable's location.
LaunchConfig readLaunchConfig() {
    LaunchConfig config;
    if (getResourceSize("EXTFLAGS") != 0) config.flags = parseLaunchFlags(getResourceText("EXTFLAGS"));
    if (getResourceSize("VMARGS") != 0) config.vmArgs = getResourceText("VMARGS");
    if (getResourceSize("MINJAVA") != 0)
        config.requiredVersion = requiredJavaVersion(getResourceText("MINJAVA"));
    config.jar = {getResourceBytes("JAR"), getResourceSize("JAR")};
    config.exePath = platform::executablePath();
    config.exe = describeExecutable(config.exePath, platform::pathSeparator());
    return config;
}

int runLaunch(LaunchConfig& config, int argc, char** argv, bool forwarding) {
    // 2-3: the VM.
    const VmCreation vm = createJavaVm(config);
    if (vm.env == nullptr) {
        showWarning(vm.failure);
        return -1;
    }
    JNIEnv* env = vm.env;

    // 4-6: the system class loader.
    jclass classLoader = env->FindClass("java/lang/ClassLoader");
    if (classLoader == nullptr) {
        showWarning(text(Text::ClassLoaderMissing));
        return -1;
    }
    jmethodID getSystemClassLoader =
        env->GetStaticMethodID(classLoader, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
    if (getSystemClassLoader == nullptr) {
        showWarning(text(Text::GetSystemClassLoaderMissing));
        return -2;
    }
    jobject systemLoader = env->CallStaticObjectMethod(classLoader, getSystemClassLoader);
    if (threw(env) || systemLoader == nullptr) {
        showWarning(text(Text::GetSystemClassLoaderFailed));
        return -3;
    }

    // 7: console output into the log file (silent: whatever it throws is cleared here). An
    // installed program logs in the user's state folder, never beside itself in a system folder.
    if (jclass fileLog = defineFromResource(systemLoader, "FileLogStream", "FILELOG")) {
        jmethodID init = env->GetStaticMethodID(
            fileLog, config.flags.installed ? "initializeInstalled" : "initialize", "(Ljava/lang/String;)V");
        jstring path = init != nullptr ? toJavaString(env, config.exePath.c_str()) : nullptr;
        if (path != nullptr) env->CallStaticVoidMethod(fileLog, init, path);
        forgetException(env);
        if (path != nullptr) env->DeleteLocalRef(path);
    } else {
        forgetException(env);
    }

    // 8-10: Toolkit and Loader.
    if (defineFromResource(systemLoader, "Toolkit", "TOOLKIT") == nullptr) {
        showWarning(text(Text::ToolkitNotDefined));
        return -3;
    }
    jclass loader = defineFromResource(systemLoader, "Loader", "LOADER");
    if (loader == nullptr) {
        showWarning(text(Text::LoaderNotDefined));
        return -4;
    }
    // LAZY: the entry point that defines each class on first use.
    jmethodID load =
        env->GetStaticMethodID(loader, config.flags.lazy ? "loadLazily" : "load", "([B)Ljava/lang/Class;");
    if (load == nullptr) {
        showWarning(text(Text::LoadMissing));
        return -5;
    }

    // 11: the archive, defined from memory; its main class.
    jbyteArray jar = archiveToJava(env, config.jar.data(), std::uint32_t(config.jar.size()));
    jobject loaded = nullptr;
    if (jar != nullptr) {
        loaded = env->CallStaticObjectMethod(loader, load, jar);
        if (threw(env)) loaded = nullptr;
        // The archive's bytes are defined now (Loader keeps what it still needs); the array need
        // not live as long as the launch.
        env->DeleteLocalRef(jar);
    }
    if (loaded == nullptr) {
        reportException(env, text(Text::MainClassLoadFailed).c_str());
        return -8;
    }
    // Forwarding workers use the class from threads of their own.
    mainClass = static_cast<jclass>(forwarding ? env->NewGlobalRef(loaded) : loaded);

    // 12: main.
    mainMethod = env->GetStaticMethodID(mainClass, "main", "([Ljava/lang/String;)V");
    if (mainMethod == nullptr) {
        showWarning(text(Text::MainMissing));
        return -9;
    }
    publishMain(true);

    // 13: the uncaught-exception hook on 1.5 and later (silent unless registering fails:
    // whatever else it throws is cleared here).
    jmethodID version = env->GetStaticMethodID(loader, "getRuntimeVersion", "()I");
    const jint runtimeVersion = version != nullptr ? env->CallStaticIntMethod(loader, version) : 0;
    const bool versionThrew = threw(env);
    if (versionThrew) env->ExceptionClear();
    if (!versionThrew && runtimeVersion > 149) {
        jclass handler = defineFromResource(systemLoader, "UncaughtHandler", "HANDLER");
        jmethodID init = handler ? env->GetStaticMethodID(handler, "initialize", "()V") : nullptr;
        if (init != nullptr) {
            env->CallStaticVoidMethod(handler, init);
        }
        if (init == nullptr || threw(env)) {
            forgetException(env);
        } else {
            JNINativeMethod native{const_cast<char*>("UncaughtException"),
                                   const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;)V"),
                                   reinterpret_cast<void*>(&nativeUncaughtException)};
            if (env->RegisterNatives(handler, &native, 1) != 0) {
                std::fputs(text(Text::NativeNotRegistered).c_str(), stderr);
                return -6;
            }
        }
    }

    // 14-15: main(String[]) with the arguments after the program path.
    jobjectArray args = newStringArray(env, argv + 1, argc - 1);
    if (args == nullptr) {
        reportException(env, nullptr);
        return -1;
    }
    env->CallStaticVoidMethod(mainClass, mainMethod, args);

    // 16: an exception out of main, or the wait for the last non-daemon thread.
    if (env->ExceptionCheck()) {
        reportException(env, nullptr);
        return -1;
    }
    destroyJavaVm();
    return 0;
}

} // namespace

int launch(int argc, char** argv) {
    // 1: the launch's inputs, the launch flags among them. With both flags, forwarding wins: a
    // first instance serves forwarded command lines and keeps running.
    LaunchConfig config = readLaunchConfig();
    bool forwarding = false;
    if (config.flags.ddeConnect) {
        if (ddeSingleInstance(runForwardedMain, getMutexName(config.exe.fileName), argc, argv) == 1) return 0;
        forwarding = true;
    } else if (config.flags.single) {
        if (platform::acquireInstanceLock(getMutexName(config.exe.fileName)) ==
            platform::InstanceLock::HeldElsewhere)
            return 0;
    }
    const int code = runLaunch(config, argc, argv, forwarding);
    publishMain(false); // no effect once the main class was published
    return code;
}

} // namespace kestrel

import java.util.HashSet;
import java.util.Set;

/**
 * The packages of every module of the runtime's boot layer, which java -jar never takes from the
 * class path. Compiled for runtime 9 (the module API) and defined by Loader only there;
 * initializing it fills Loader.runtimePackages.
 */
public class RuntimePackages {
    static {
        Set<String> packages = new HashSet<String>(2048);
        for (Module module : ModuleLayer.boot().modules()) {
            packages.addAll(module.getPackages());
        }
        Loader.runtimePackages = packages;
    }
}

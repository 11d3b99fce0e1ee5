import java.util.AbstractSet;
import java.util.HashMap;
import java.util.HashSet;
import java.util.Iterator;
import java.util.Set;

/**
 * The packages of every module of the runtime's boot layer, which java -jar never takes from the
 * class path. Compiled for runtime 9 (the module API) and defined by Loader only there;
 * initializing it sets Loader.runtimePackages. An archive asks about a few packages of its own,
 * so each answer is looked up in the modules when first asked for and kept; the whole set is
 * made only when something walks it.
 */
public class RuntimePackages extends AbstractSet<String> {
    private final Set<Module> modules = ModuleLayer.boot().modules();
    private final HashMap<Object, Boolean> known = new HashMap<Object, Boolean>();
    private Set<String> all;

    static {
        Loader.runtimePackages = new RuntimePackages();
    }

    public synchronized boolean contains(Object name) {
        Boolean found = known.get(name);
        if (found == null) {
            found = Boolean.FALSE;
            for (Module module : modules) {
                if (module.getPackages().contains(name)) {
                    found = Boolean.TRUE;
                    break;
                }
            }
            known.put(name, found);
        }
        return found.booleanValue();
    }

    public Iterator<String> iterator() {
        return whole().iterator();
    }

    public int size() {
        return whole().size();
    }

    private synchronized Set<String> whole() {
        if (all == null) {
            Set<String> packages = new HashSet<String>(2048);
            for (Module module : modules) {
                packages.addAll(module.getPackages());
            }
            all = java.util.Collections.unmodifiableSet(packages);
        }
        return all;
    }
}

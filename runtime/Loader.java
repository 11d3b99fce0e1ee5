import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.net.MalformedURLException;
import java.net.URL;
import java.net.URLStreamHandler;
import java.security.AccessController;
import java.security.PrivilegedActionException;
import java.security.PrivilegedExceptionAction;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.Hashtable;
import java.util.jar.JarEntry;
import java.util.jar.JarInputStream;
import java.util.jar.Manifest;

/**
 * Defines the classes of an application archive handed over as bytes and serves its other
 * entries from memory. The launcher defines this class into the system class loader and calls
 * {@link #load} and {@link #getRuntimeVersion}.
 */
public class Loader extends ClassLoader {
    /** "/" + entry name to the entry's bytes, for every entry of the archive that is no class. */
    public static Hashtable<String, byte[]> resources = new Hashtable<String, byte[]>();

    /** Serves the URLs of {@link #getResource} from {@link #resources}; set by MemoryURLHandler. */
    public static URLStreamHandler urlHandler;

    private static Loader loader = new Loader();

    // Class files of MemoryURLConnection and MemoryURLHandler in hexadecimal; filled in by
    // the build. The launcher defines only this class, so the URL support travels inside it.
    private static final String MEMORY_URL_CONNECTION = "";
    private static final String MEMORY_URL_HANDLER = "";
    private static boolean urlSupportTried;

    public Loader() {
        super();
    }

    public static Class<?> load(byte[] jar) throws Throwable {
        String mainClassName = "";
        ArrayList<String> names = new ArrayList<String>();
        ArrayList<byte[]> bytes = new ArrayList<byte[]>();
        HashMap<String, String> dependencies = new HashMap<String, String>();

        JarInputStream in = new JarInputStream(new ByteArrayInputStream(jar));
        Manifest manifest = in.getManifest();
        if (manifest != null) {
            mainClassName = manifest.getMainAttributes().getValue("Main-Class");
        }
        byte[] buffer = new byte[8192];
        for (JarEntry entry = in.getNextJarEntry(); entry != null; entry = in.getNextJarEntry()) {
            String name = entry.getName();
            if (name.toLowerCase().endsWith(".class")) {
                names.add(name.substring(0, name.length() - 6).replace('/', '.'));
                bytes.add(readEntry(in, buffer));
            } else if (name.startsWith("/")) {
                resources.put(name, readEntry(in, buffer));
            } else {
                resources.put("/" + name, readEntry(in, buffer));
            }
        }

        definePasses(names, bytes, dependencies);

        Thread.currentThread().setContextClassLoader(loader);
        try {
            return Class.forName(mainClassName, true, loader);
        } catch (ClassNotFoundException e) {
            ArrayList<String> chain = dependencyChain(mainClassName, dependencies);
            String missing = chain.get(chain.size() - 1);
            if (chain.indexOf(missing) < chain.size() - 1) {
                missing = chain.get(chain.size() - 2); // a cycle: the last class before it closes
            }
            throw new ClassNotFoundException(missing);
        }
    }

    /** Defines one class of the archive and its package; called by the definition passes. */
    Class<?> defineArchiveClass(String name, byte[] b) {
        Class<?> c = defineClass(name, b, 0, b.length);
        int dot = name.lastIndexOf('.');
        if (dot >= 0) {
            String packageName = name.substring(0, dot);
            if (getPackage(packageName) == null) {
                definePackage(packageName, null, null, null, null, null, null, null);
            }
        }
        return c;
    }

    public static int getRuntimeVersion() {
        try {
            return Integer.parseInt(dripNumber(System.getProperty("java.runtime.version")).substring(0, 3));
        } catch (Exception e) {
            return 0;
        }
    }

    private static String dripNumber(String text) {
        StringBuilder digits = new StringBuilder();
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c >= '0' && c <= '9') {
                digits.append(c);
            }
        }
        return digits.toString();
    }

    /**
     * The rest of the current entry, read in chunks of the buffer's size up to the entry's end.
     * A stream's available() only says whether a read would block, so it cannot tell the end.
     */
    private static byte[] readEntry(InputStream in, byte[] buffer) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (int n = in.read(buffer); n != -1; n = in.read(buffer)) {
            out.write(buffer, 0, n);
        }
        return out.toByteArray();
    }

    public URL getResource(String name) {
        if (resources.containsKey("/" + name)) {
            try {
                return memoryURL(name);
            } catch (MalformedURLException e) {
                e.printStackTrace();
            }
        }
        return super.getResource(name);
    }

    public InputStream getResourceAsStream(String name) {
        if (name.startsWith("/")) {
            name = name.substring(1);
        }
        byte[] data = resources.get("/" + name);
        if (data != null) {
            return new ByteArrayInputStream(data);
        }
        return super.getResourceAsStream(name);
    }

    /** "file:///" + name, opened from {@link #resources} where the URL support is available. */
    private static URL memoryURL(final String name) throws MalformedURLException {
        if (System.getSecurityManager() == null) {
            return newMemoryURL(name);
        }
        // Defining the URL support and naming a stream handler take permissions that application
        // code may lack. A lambda, not a nested class: the launcher defines this single class file.
        try {
            return AccessController.doPrivileged((PrivilegedExceptionAction<URL>) () -> newMemoryURL(name));
        } catch (PrivilegedActionException e) {
            throw (MalformedURLException) e.getException();
        }
    }

    private static URL newMemoryURL(String name) throws MalformedURLException {
        URLStreamHandler handler = memoryURLHandler();
        if (handler == null) {
            return new URL("file:///" + name);
        }
        return new URL(null, "file:///" + name, handler);
    }

    /**
     * Defines the collected classes pass after pass, each pass from the last index down, until a
     * pass defines nothing; then reports what is left.
     */
    private static void definePasses(ArrayList<String> names, ArrayList<byte[]> bytes,
            HashMap<String, String> dependencies) {
        while (!names.isEmpty()) {
            int size = names.size();
            for (int i = size - 1; i >= 0; i--) {
                String name = names.get(i);
                try {
                    loader.defineArchiveClass(name, bytes.get(i));
                    names.remove(i);
                    bytes.remove(i);
                } catch (NoClassDefFoundError e) {
                    dependencies.put(name, String.valueOf(e.getMessage()).replace('/', '.'));
                } catch (UnsupportedClassVersionError e) {
                    throw unsupportedVersion(name);
                }
            }
            if (names.size() == size) {
                report(names, dependencies);
                return;
            }
        }
    }

    private static UnsupportedClassVersionError unsupportedVersion(String name) {
        return new UnsupportedClassVersionError(name + ", " + System.getProperty("java.vm.name") + " "
                + System.getProperty("java.vm.version") + ")");
    }

    private static void report(ArrayList<String> names, HashMap<String, String> dependencies) {
        for (String name : names) {
            System.err.println("NoClassDefFoundError: " + name);
            ArrayList<String> chain = dependencyChain(name, dependencies);
            for (int i = 0; i + 1 < chain.size(); i++) {
                System.out.println("\t" + chain.get(i) + " depends on " + chain.get(i + 1));
            }
            System.out.println();
        }
    }

    /**
     * The name, the class whose absence kept it from being defined, that one's, and so on. Class
     * files that name each other as supertypes make a cycle: the chain ends with the first name
     * that comes round again.
     */
    private static ArrayList<String> dependencyChain(String name, HashMap<String, String> dependencies) {
        ArrayList<String> chain = new ArrayList<String>();
        HashSet<String> seen = new HashSet<String>();
        chain.add(name);
        seen.add(name);
        for (String next = dependencies.get(name); next != null; next = dependencies.get(next)) {
            chain.add(next);
            if (!seen.add(next)) {
                break;
            }
        }
        return chain;
    }

    /** The URL handler over {@link #resources}, defined on first use; null where it is missing. */
    private static synchronized URLStreamHandler memoryURLHandler() {
        if (urlHandler == null && !urlSupportTried) {
            urlSupportTried = true;
            if (MEMORY_URL_HANDLER.length() > 0) {
                try {
                    // A loader of their own keeps the two names out of the application's way.
                    Loader support = new Loader();
                    support.defineSupportClass(MEMORY_URL_CONNECTION);
                    support.defineSupportClass(MEMORY_URL_HANDLER);
                    // Initializing the handler class sets urlHandler.
                    Class.forName("MemoryURLHandler", true, support);
                } catch (Throwable e) {
                    e.printStackTrace();
                }
            }
        }
        return urlHandler;
    }

    private void defineSupportClass(String hex) {
        byte[] b = new byte[hex.length() / 2];
        for (int i = 0; i < b.length; i++) {
            b[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        }
        defineClass(null, b, 0, b.length);
    }
}

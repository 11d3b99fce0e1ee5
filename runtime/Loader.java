import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.net.MalformedURLException;
import java.net.URI;
import java.net.URISyntaxException;
import java.net.URL;
import java.net.URLStreamHandler;
import java.security.AccessController;
import java.security.CodeSource;
import java.security.PrivilegedActionException;
import java.security.PrivilegedExceptionAction;
import java.security.ProtectionDomain;
import java.security.cert.Certificate;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.HashMap;
import java.util.HashSet;
import java.util.Hashtable;
import java.util.Map;
import java.util.Set;
import java.util.Vector;
import java.util.jar.Attributes;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import java.util.jar.JarInputStream;
import java.util.jar.Manifest;
import java.util.zip.CRC32;
import java.util.zip.DataFormatException;
import java.util.zip.Inflater;
import java.util.zip.ZipException;
import java.util.zip.ZipFile;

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

    // Lazy definition: the archive and a hash index over the entry names of its central
    // directory, built without making a string per entry (the index is built before the JIT has
    // compiled anything). The archive is dropped once every entry has been taken.
    private static byte[] archive;
    private static int[] entryRecord;   // entry -> offset of its central directory record
    private static int[] bucketHead;    // bucket -> first entry + 1 (0: none)
    private static int[] bucketNext;    // entry -> next entry of its bucket + 1
    private static boolean[] taken;     // defined, or read into the resource table
    private static int left;            // entries not taken
    private static HashMap<String, Integer> oddClasses = new HashMap<String, Integer>(); // ".CLASS" and such
    private static HashMap<String, String> lazyDependencies = new HashMap<String, String>();

    // What java -jar gives the archive's classes: the manifest's package attributes, a code
    // source naming the executable, and on runtime 9 or later the versioned entries of a
    // multi-release archive.
    private static Manifest manifest;
    private static String manifestKey; // "/" + the manifest's entry name, as the reading found it
    private static byte[] manifestBytes; // as the archive holds it, for getResource
    private static URL codeBase;
    private static ProtectionDomain domain;
    private static int feature = 8;
    private static boolean multiRelease;

    private static Set<String> eagerClasses = new HashSet<String>(); // the eager reading's classes
    // The jars the manifest's Class-Path names (and theirs, in turn), searched after the archive
    // as java -jar searches them: each open jar with its URL and protection domain.
    private static ArrayList<JarFile> classPathJars = new ArrayList<JarFile>();
    private static ArrayList<URL> classPathURLs = new ArrayList<URL>();
    private static ArrayList<ProtectionDomain> classPathDomains = new ArrayList<ProtectionDomain>();

    /**
     * Packages of the runtime's boot layer (9 and later), looked up one by one as they are asked
     * for; set by RuntimePackages, else null.
     */
    public static Set<String> runtimePackages;
    // Class file of RuntimePackages in hexadecimal, filled in by the build (compiled for 9).
    private static final String RUNTIME_PACKAGES = "";

    public Loader() {
        super();
    }

    public static Class<?> load(byte[] jar) throws Throwable {
        String mainClassName = "";
        ArrayList<String> names = new ArrayList<String>();
        ArrayList<byte[]> bytes = new ArrayList<byte[]>();
        HashMap<String, String> dependencies = new HashMap<String, String>();

        Manifest manifest = readPlain(jar, names, bytes, resources);
        if (manifest == null) {
            manifest = readStream(jar, names, bytes, resources);
        }
        if (manifest != null) {
            mainClassName = manifest.getMainAttributes().getValue("Main-Class");
            if (manifestBytes == null) {
                keepManifestEntry(jar, manifest); // the stream read it before its first entry
            }
            archiveFound(manifest);
            selectVersions(names, bytes, resources);
        }

        // Without a main class to look for, nothing is worth defining: say what is missing.
        boolean anyEntry = manifest != null || !names.isEmpty() || !resources.isEmpty();
        if (!anyEntry && !isZip(jar)) {
            throw new ClassNotFoundException("the archive is not a JAR");
        }
        if (manifest == null) {
            throw new ClassNotFoundException("no manifest in the archive");
        }
        if (mainClassName == null || mainClassName.trim().length() == 0) {
            throw new ClassNotFoundException("no Main-Class in the archive's manifest");
        }
        mainClassName = mainClassName.trim().replace('/', '.'); // "a/b/Main" is accepted as java -jar accepts it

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

    /**
     * Like {@link #load}, but indexes the archive and defines and inflates each class only when it
     * is first asked for; resources are read on first use the same way. The main class is defined
     * and initialized here. An archive whose central directory cannot be read is loaded eagerly.
     */
    public static Class<?> loadLazily(byte[] jar) throws Throwable {
        String mainClassName;
        synchronized (loader) {
            int manifestEntry = indexArchive(jar);
            if (manifestEntry == -2) {
                entryRecord = null;
                oddClasses.clear();
                return load(jar);
            }
            archive = jar;
            String problem = null;
            mainClassName = null;
            if (manifestEntry < 0) {
                problem = "no manifest in the archive";
            } else {
                byte[] raw = inflate(manifestEntry);
                Manifest manifest = new Manifest(new ByteArrayInputStream(raw));
                manifestKey = "/" + entryName(jar, entryRecord[manifestEntry]);
                manifestBytes = raw;
                mainClassName = manifest.getMainAttributes().getValue("Main-Class");
                archiveFound(manifest);
                if (mainClassName == null || mainClassName.trim().length() == 0) {
                    problem = "no Main-Class in the archive's manifest";
                }
            }
            if (problem != null) {
                // Like the eager reading, which defines nothing then.
                archive = null;
                entryRecord = null;
                oddClasses.clear();
                throw new ClassNotFoundException(problem);
            }
            mainClassName = mainClassName.trim().replace('/', '.');
        }
        Thread.currentThread().setContextClassLoader(loader);
        try {
            return Class.forName(mainClassName, true, loader);
        } catch (ClassNotFoundException e) {
            throw new ClassNotFoundException(lazyMissing(mainClassName));
        } catch (NoClassDefFoundError e) {
            // Defining the main class, or one it extends, met a class that is nowhere.
            throw new ClassNotFoundException(lazyMissing(mainClassName));
        }
    }

    /** The end of the chain of missing supertypes from `name`, as in the eager report. */
    private static String lazyMissing(String name) {
        synchronized (loader) {
            ArrayList<String> chain = dependencyChain(name, lazyDependencies);
            String missing = chain.get(chain.size() - 1);
            if (chain.indexOf(missing) < chain.size() - 1) {
                missing = chain.get(chain.size() - 2);
            }
            return missing;
        }
    }

    /** Lazy definition: a class of the archive, defined on its first request. */
    protected Class<?> findClass(String name) throws ClassNotFoundException {
        if (this != loader) {
            return super.findClass(name);
        }
        // loadClass holds this loader's lock
        if (providedByRuntime(name, false)) {
            throw new ClassNotFoundException(name); // the runtime's package: never the archive's copy
        }
        Class<?> c = entryRecord == null ? null : findLazily(name);
        if (c == null) {
            c = findOnClassPath(name);
        }
        if (c == null) {
            throw new ClassNotFoundException(name);
        }
        return c;
    }

    /** A class of the archive defined on its first request; null when the archive has none. */
    private Class<?> findLazily(String name) throws ClassNotFoundException {
        String path = name.replace('.', '/') + ".class";
        int entry = findVersionedEntry(path);
        if (entry < 0) {
            entry = findEntry(path);
        }
        if (entry < 0) {
            Integer odd = oddClasses.get(name);
            entry = odd == null ? -1 : odd.intValue();
        }
        if (entry < 0 || taken[entry]) {
            return null;
        }
        byte[] b;
        try {
            b = inflate(entry);
        } catch (IOException e) {
            throw new ClassNotFoundException(name, e);
        }
        try {
            Class<?> c = defineArchiveClass(name, b);
            take(entry);
            return c;
        } catch (NoClassDefFoundError e) {
            lazyDependencies.put(name, String.valueOf(e.getMessage()).replace('/', '.'));
            throw e;
        } catch (UnsupportedClassVersionError e) {
            throw unsupportedVersion(name);
        }
    }

    /** Lazy definition: the bytes of a resource ("/" + entry name) on its first request. */
    private static byte[] lazyResource(String key) {
        synchronized (loader) {
            if (entryRecord == null || isClassName(key) || key.equalsIgnoreCase("/META-INF/MANIFEST.MF")) {
                return null; // classes and the manifest are no resources, as in the eager reading
            }
            int entry = findVersionedEntry(key.substring(1));
            if (entry < 0) {
                // "/a" is the key of the entries "/a" and "a": the later one, as in the eager table.
                entry = Math.max(findEntry(key), findEntry(key.substring(1)));
            }
            if (entry < 0 || taken[entry]) {
                return null;
            }
            try {
                byte[] data = inflate(entry);
                resources.put(key, data);
                take(entry);
                return data;
            } catch (IOException e) {
                e.printStackTrace();
                return null;
            }
        }
    }

    private static boolean isManifestName(String name) {
        return name.equalsIgnoreCase("META-INF/MANIFEST.MF");
    }

    private static boolean isClassName(String name) {
        return name.regionMatches(true, name.length() - 6, ".class", 0, 6);
    }

    private static void take(int entry) {
        taken[entry] = true;
        if (--left == 0) {
            archive = null;
        }
    }

    /** Reads the archive as a JarInputStream gives it; returns its manifest, or null. */
    static Manifest readStream(byte[] jar, ArrayList<String> names, ArrayList<byte[]> bytes, Map<String, byte[]> table)
            throws IOException {
        JarInputStream in = new JarInputStream(new ByteArrayInputStream(jar));
        Manifest manifest = in.getManifest(); // only one that comes first, or after "META-INF/"
        byte[] buffer = new byte[8192];
        for (JarEntry entry = in.getNextJarEntry(); entry != null; entry = in.getNextJarEntry()) {
            byte[] data = readEntry(in, buffer);
            if (manifest == null && isManifestName(entry.getName())) {
                manifest = new Manifest(new ByteArrayInputStream(data)); // anywhere, as JarFile finds it
                manifestKey = "/" + entry.getName();
                manifestBytes = data;
                continue;
            }
            sortEntry(entry.getName(), data, names, bytes, table);
        }
        return manifest;
    }

    /** A class file goes to the classes to define, anything else to the resource table. */
    private static void sortEntry(String name, byte[] data, ArrayList<String> names, ArrayList<byte[]> bytes,
            Map<String, byte[]> table) {
        if (name.toLowerCase().endsWith(".class")) {
            names.add(name.substring(0, name.length() - 6).replace('/', '.'));
            bytes.add(data);
        } else if (name.startsWith("/")) {
            table.put(name, data);
        } else {
            table.put("/" + name, data);
        }
    }

    /**
     * Reads a plain archive through its central directory and inflates each entry straight into
     * an array of its size, giving exactly what the JarInputStream reading gives, at about half of
     * its cost at start (no stream machinery, no verifier). Returns the manifest, or null, having
     * taken nothing, when the archive is not plain, so that the stream reading takes it with its
     * own errors. Plain: entries stored or deflated, one after the other from the first byte up to
     * the central directory, each local header agreeing with its directory record (data descriptors
     * included), ASCII names, a manifest, no index and no signature
     * files.
     */
    static Manifest readPlain(byte[] b, ArrayList<String> names, ArrayList<byte[]> bytes, Map<String, byte[]> table) {
        int end = endRecord(b);
        if (end < 0) {
            return null;
        }
        int count = le16(b, end + 10);
        long directory = le32(b, end + 16);
        if (count == 0 || count == 0xffff || directory + le32(b, end + 12) > end) {
            return null;
        }
        String[] entryNames = new String[count];
        byte[][] contents = new byte[count][];
        Inflater inflater = new Inflater(true);
        CRC32 crc = new CRC32();
        byte[] beyond = new byte[1];
        try {
            long at = 0; // where the next local header must begin
            int p = (int) directory;
            for (int i = 0; i < count; i++) {
                if (p + 46 > end || le32(b, p) != 0x02014b50L) {
                    return null;
                }
                int flags = le16(b, p + 8);
                int method = le16(b, p + 10);
                long sum = le32(b, p + 16);
                long csize = le32(b, p + 20);
                long size = le32(b, p + 24);
                int n = le16(b, p + 28);
                int next = p + 46 + n + le16(b, p + 30) + le16(b, p + 32);
                boolean descriptor = (flags & 8) != 0;
                if (n == 0 || next > end || (flags & 1) != 0 || (method != 0 && method != 8)
                        || (method == 0 && (descriptor || csize != size)) || size > Integer.MAX_VALUE - 8
                        || (method == 8 && size > csize * 1032 + 1024) // beyond what deflating can give
                        || le32(b, p + 42) != at) {
                    return null;
                }
                int l = (int) at;
                if (l + 30 > directory || le32(b, l) != 0x04034b50L || le16(b, l + 6) != flags
                        || le16(b, l + 8) != method || le16(b, l + 26) != n) {
                    return null;
                }
                if (!descriptor && (le32(b, l + 14) != sum || le32(b, l + 18) != csize || le32(b, l + 22) != size)) {
                    return null;
                }
                char[] name = new char[n];
                for (int k = 0; k < n; k++) {
                    byte c = b[p + 46 + k];
                    if (c < 0 || c != b[l + 30 + k]) {
                        return null;
                    }
                    name[k] = (char) c;
                }
                int extra = le16(b, l + 28);
                if (l + 30 + n + extra > directory) {
                    return null;
                }
                if (!plainExtra(b, l + 30 + n, extra)) {
                    return null;
                }
                long start = l + 30 + n + extra;
                if (start + csize > directory) {
                    return null;
                }
                byte[] out = new byte[(int) size];
                if (method == 0) {
                    System.arraycopy(b, (int) start, out, 0, out.length);
                } else {
                    // The deflated data must end exactly with the entry's bytes, as the stream checks.
                    inflater.reset();
                    inflater.setInput(b, (int) start, (int) csize);
                    int got = 0;
                    while (got < out.length) {
                        int g = inflater.inflate(out, got, out.length - got);
                        if (g == 0) {
                            return null;
                        }
                        got += g;
                    }
                    if (inflater.inflate(beyond, 0, 1) != 0 || !inflater.finished() || inflater.getRemaining() != 0) {
                        return null;
                    }
                }
                crc.reset();
                crc.update(out, 0, out.length);
                if (crc.getValue() != sum) {
                    return null;
                }
                at = start + csize;
                if (descriptor) {
                    // With or without its signature, as the stream takes it.
                    int d = (int) at;
                    if (d + 4 <= directory && le32(b, d) == 0x08074b50L) {
                        d += 4;
                    }
                    if (d + 12 > directory || le32(b, d) != sum || le32(b, d + 4) != csize || le32(b, d + 8) != size) {
                        return null;
                    }
                    at = d + 12;
                }
                entryNames[i] = new String(name);
                contents[i] = out;
                p = next;
            }
            if (at != directory) {
                return null; // something between the entries and the directory, which the stream would read
            }
        } catch (DataFormatException e) {
            return null;
        } finally {
            inflater.end();
        }

        int first = 0; // the manifest: found by name wherever it lies, as JarFile finds it
        while (first < count && !isManifestName(entryNames[first])) {
            first++;
        }
        if (first == count) {
            return null;
        }
        for (String name : entryNames) {
            // Where the stream would verify signatures, or look for a manifest after the index.
            String upper = name.toUpperCase(java.util.Locale.ROOT);
            if (upper.startsWith("/")) {
                upper = upper.substring(1);
            }
            if (upper.startsWith("META-INF/") && (upper.equals("META-INF/INDEX.LIST")
                    || upper.startsWith("SIG-", upper.lastIndexOf('/') + 1) || upper.endsWith(".SF")
                    || upper.endsWith(".DSA") || upper.endsWith(".RSA") || upper.endsWith(".EC"))) {
                return null;
            }
        }
        Manifest manifest;
        try {
            manifest = new Manifest(new ByteArrayInputStream(contents[first]));
        } catch (IOException e) {
            return null;
        }
        // A leading "META-INF/" is no entry, as the stream reading skips it.
        for (int i = entryNames[0].equalsIgnoreCase("META-INF/") ? 1 : 0; i < count; i++) {
            if (i != first) {
                sortEntry(entryNames[i], contents[i], names, bytes, table);
            }
        }
        manifestKey = "/" + entryNames[first];
        manifestBytes = contents[first];
        return manifest;
    }

    /** True when a local header's extra field is well-formed records, none of them ZIP64. */
    private static boolean plainExtra(byte[] b, int at, int length) {
        int end = at + length;
        while (at < end) {
            if (at + 4 > end || le16(b, at) == 1) {
                return false;
            }
            at += 4 + le16(b, at + 2);
        }
        return at == end;
    }

    /** The offset of the archive's end-of-central-directory record, or -1. */
    private static int endRecord(byte[] b) {
        for (int p = b.length - 22; p >= 0 && p >= b.length - 22 - 0xffff; p--) {
            if (b[p] == 0x50 && le32(b, p) == 0x06054b50L) {
                return p;
            }
        }
        return -1;
    }

    /** A hash of a name's bytes from a few of them: cheap enough for every entry at start. */
    private static int nameHash(byte[] b, int at, int length) {
        int h = length;
        if (length > 0) {
            h = h * 31 + b[at + length / 2];
            h = h * 31 + b[at + length - 1];
            h = h * 31 + b[at + length / 3];
        }
        if (length > 8) {
            h = h * 31 + b[at + length - 7]; // the last characters before ".class"
            h = h * 31 + b[at + length - 8];
            h = h * 31 + b[at + length - 9];
        }
        return h ^ (h >>> 15);
    }

    /**
     * In a multi-release archive the entry under META-INF/versions/N/ for the highest N from the
     * running version down to 9, as JarFile gives it in place of the name's own; -1 when there is
     * none (or the archive is no multi-release one).
     */
    private static int findVersionedEntry(String name) {
        if (multiRelease && !name.startsWith("META-INF/")) {
            for (int v = feature; v >= 9; v--) {
                int entry = findEntry("META-INF/versions/" + v + "/" + name);
                if (entry >= 0) {
                    return entry;
                }
            }
        }
        return -1;
    }

    /** The entry of this name (the latest, when the archive has several), or -1. */
    private static int findEntry(String name) {
        byte[] key = name.getBytes(java.nio.charset.StandardCharsets.UTF_8);
        byte[] b = archive;
        if (b == null) {
            return -1;
        }
        int found = -1;
        for (int i = bucketHead[nameHash(key, 0, key.length) & (bucketHead.length - 1)] - 1; i >= 0;
                i = bucketNext[i] - 1) {
            int p = entryRecord[i];
            if (le16(b, p + 28) == key.length && i > found) {
                int k = 0;
                while (k < key.length && b[p + 46 + k] == key[k]) {
                    k++;
                }
                if (k == key.length) {
                    found = i;
                }
            }
        }
        return found;
    }

    /**
     * Indexes the archive's central directory. Returns the manifest's entry, -1 when there is
     * none, or -2 when the directory is none this reader understands (ZIP64, damaged), so that
     * the eager reading takes over.
     */
    private static int indexArchive(byte[] b) {
        int end = endRecord(b);
        if (end < 0) {
            return -2;
        }
        int count = le16(b, end + 10);
        long size = le32(b, end + 12);
        long offset = le32(b, end + 16);
        if (count == 0xffff || offset + size > end) {
            return -2;
        }
        int buckets = Integer.highestOneBit(Math.max(16, count * 2 - 1)) * 2;
        entryRecord = new int[count];
        bucketHead = new int[buckets];
        bucketNext = new int[count];
        taken = new boolean[count];
        left = count;
        int manifest = -1;
        int p = (int) offset;
        try {
            for (int i = 0; i < count; i++) {
                if (le32(b, p) != 0x02014b50L || (le16(b, p + 8) & 1) != 0) {
                    return -2; // not a directory record, or an encrypted entry
                }
                if (le32(b, p + 20) == 0xffffffffL || le32(b, p + 24) > Integer.MAX_VALUE - 8
                        || le32(b, p + 42) == 0xffffffffL) {
                    return -2;
                }
                int n = le16(b, p + 28);
                int name = p + 46;
                entryRecord[i] = p;
                int bucket = nameHash(b, name, n) & (buckets - 1);
                bucketNext[i] = bucketHead[bucket];
                bucketHead[bucket] = i + 1;
                if (n >= 6 && b[name + n - 6] == '.') {
                    boolean lower = b[name + n - 5] == 'c' && b[name + n - 4] == 'l' && b[name + n - 3] == 'a'
                            && b[name + n - 2] == 's' && b[name + n - 1] == 's';
                    if (!lower) {
                        String odd = new String(b, name, n, java.nio.charset.StandardCharsets.UTF_8);
                        if (isClassName(odd)) {
                            oddClasses.put(odd.substring(0, odd.length() - 6).replace('/', '.'), Integer.valueOf(i));
                        }
                    }
                } else if (n == 20 && (b[name] | 0x20) == 'm') {
                    String m = new String(b, name, n, java.nio.charset.StandardCharsets.UTF_8);
                    if (m.equalsIgnoreCase("META-INF/MANIFEST.MF")) {
                        manifest = i;
                    }
                }
                p += 46 + n + le16(b, p + 30) + le16(b, p + 32);
            }
        } catch (RuntimeException e) {
            return -2;
        }
        if (manifest >= 0) {
            taken[manifest] = true;
            left--;
        }
        return manifest;
    }

    /** The content of entry `i` of the index. */
    private static byte[] inflate(int i) throws IOException {
        return inflate(archive, entryRecord[i]);
    }

    /**
     * The content of the entry whose central directory record is at `p` in `b`, checked against
     * its CRC-32 like the eager reading does.
     */
    private static byte[] inflate(byte[] b, int p) throws IOException {
        if (b == null) {
            throw new ZipException("no archive");
        }
        long[] entry = {le32(b, p + 42), le16(b, p + 10), le32(b, p + 20), le32(b, p + 24), le32(b, p + 16)};
        long local = entry[0];
        if (local + 30 > b.length || le32(b, (int) local) != 0x04034b50L) {
            throw new ZipException("invalid local header");
        }
        long start = local + 30 + le16(b, (int) local + 26) + le16(b, (int) local + 28);
        if (start + entry[2] > b.length) {
            throw new ZipException("entry beyond the archive");
        }
        byte[] out = new byte[(int) entry[3]];
        if (entry[1] == 0) {
            if (entry[2] != entry[3]) {
                throw new ZipException("invalid stored entry");
            }
            System.arraycopy(b, (int) start, out, 0, out.length);
        } else if (entry[1] == 8) {
            Inflater inflater = new Inflater(true);
            try {
                inflater.setInput(b, (int) start, (int) entry[2]);
                int n = 0;
                while (n < out.length) {
                    int got = inflater.inflate(out, n, out.length - n);
                    if (got == 0 && (inflater.finished() || inflater.needsInput() || inflater.needsDictionary())) {
                        break;
                    }
                    n += got;
                }
                if (n != out.length) {
                    throw new ZipException("invalid entry size");
                }
            } catch (DataFormatException e) {
                throw new ZipException(e.getMessage());
            } finally {
                inflater.end();
            }
        } else {
            throw new ZipException("invalid compression method");
        }
        CRC32 crc = new CRC32();
        crc.update(out, 0, out.length);
        if (crc.getValue() != entry[4]) {
            throw new ZipException("invalid entry CRC");
        }
        return out;
    }

    private static int le16(byte[] b, int p) {
        return (b[p] & 0xff) | ((b[p + 1] & 0xff) << 8);
    }

    private static long le32(byte[] b, int p) {
        return (le16(b, p) | ((long) le16(b, p + 2) << 16)) & 0xffffffffL;
    }

    /** Defines one class of the archive and its package; called by the definition passes. */
    Class<?> defineArchiveClass(String name, byte[] b) {
        int dot = name.lastIndexOf('.');
        if (dot >= 0) {
            String packageName = name.substring(0, dot);
            if (getPackage(packageName) == null) {
                defineArchivePackage(packageName);
            }
        }
        return defineClass(name, b, 0, b.length, domain);
    }

    /**
     * Defines a package as the JDK's jar loading does: each attribute from the manifest's section
     * of the package ("a/b/"), else from its main section; sealed with the executable as its base.
     */
    private void defineArchivePackage(String packageName) {
        defineJarPackage(packageName, manifest, codeBase);
    }

    private void defineJarPackage(String packageName, Manifest manifest, URL codeBase) {
        Attributes main = manifest == null ? null : manifest.getMainAttributes();
        Attributes own = manifest == null ? null : manifest.getAttributes(packageName.replace('.', '/') + "/");
        String sealed = attribute(own, main, Attributes.Name.SEALED);
        try {
            definePackage(packageName, attribute(own, main, Attributes.Name.SPECIFICATION_TITLE),
                    attribute(own, main, Attributes.Name.SPECIFICATION_VERSION),
                    attribute(own, main, Attributes.Name.SPECIFICATION_VENDOR),
                    attribute(own, main, Attributes.Name.IMPLEMENTATION_TITLE),
                    attribute(own, main, Attributes.Name.IMPLEMENTATION_VERSION),
                    attribute(own, main, Attributes.Name.IMPLEMENTATION_VENDOR),
                    "true".equalsIgnoreCase(sealed) ? codeBase : null);
        } catch (IllegalArgumentException e) {
            // defined meanwhile by another thread
        }
    }

    private static String attribute(Attributes own, Attributes main, Attributes.Name name) {
        String value = own == null ? null : own.getValue(name);
        if (value == null && main != null) {
            value = main.getValue(name);
        }
        return value;
    }

    /**
     * Takes note of the archive's manifest and of the executable that carries it (the system
     * properties java.application.path and java.application.name that the launcher sets).
     */
    private static void archiveFound(Manifest m) {
        manifest = m;
        feature = featureVersion(System.getProperty("java.class.version"));
        String release = m.getMainAttributes().getValue("Multi-Release");
        multiRelease = feature >= 9 && release != null && release.trim().equalsIgnoreCase("true");
        codeBase = null;
        String folder = System.getProperty("java.application.path");
        String file = System.getProperty("java.application.name");
        if (folder != null && file != null) {
            try {
                codeBase = new File(folder, file).toURI().toURL();
            } catch (MalformedURLException e) {
                e.printStackTrace();
            }
        }
        domain = new ProtectionDomain(new CodeSource(codeBase, (Certificate[]) null), null, loader, null);
        if (feature >= 9) {
            runtimePackages();
        }
        if (codeBase != null) {
            openClassPath(codeBase, m);
        }
    }

    /**
     * Opens the jars that a manifest's Class-Path names, relative to `base` (the executable, as
     * java -jar takes them relative to its jar), then those that theirs name; each jar once.
     * Entries that are no file, do not exist or cannot be opened are skipped as java -jar skips
     * them, and so is a jar that another user could change (the launcher's folder rule).
     */
    private static void openClassPath(URL base, Manifest m) {
        ArrayList<URL> pending = new ArrayList<URL>();
        addClassPath(base, m, pending);
        for (int i = 0; i < pending.size(); i++) {
            URL url = pending.get(i);
            if (classPathURLs.contains(url)) {
                continue;
            }
            try {
                File file = new File(url.toURI());
                if (!file.isFile()) {
                    continue;
                }
                String untrusted = trustReason(file.getPath());
                if (untrusted.length() > 0) {
                    System.err.println("Class-Path entry passed over, open to other users: " + untrusted);
                    continue;
                }
                JarFile jar = new JarFile(file, true, ZipFile.OPEN_READ);
                classPathJars.add(jar);
                classPathURLs.add(url);
                classPathDomains.add(new ProtectionDomain(new CodeSource(url, (Certificate[]) null), null, loader, null));
                Manifest own = jar.getManifest();
                if (own != null) {
                    addClassPath(url, own, pending);
                }
            } catch (Exception e) {
                // not a file URL, or no jar: skipped
            }
        }
    }

    private static void addClassPath(URL base, Manifest m, ArrayList<URL> pending) {
        String path = m.getMainAttributes().getValue(Attributes.Name.CLASS_PATH);
        if (path == null) {
            return;
        }
        for (String entry : path.trim().split("\\s+")) {
            try {
                URL url = new URL(base, entry);
                if ("file".equals(url.getProtocol())) {
                    pending.add(url);
                }
            } catch (MalformedURLException e) {
                // skipped, as java -jar skips it
            }
        }
    }

    /**
     * Why another user could change the file, or "" when no one can: the launcher's rule, which
     * FileLogStream holds. An executable packed without that class trusts no such file.
     */
    private static String trustReason(String path) {
        try {
            String reason = FileLogStream.untrustedReason(path);
            return reason == null ? "" : reason;
        } catch (LinkageError e) {
            return "the check is missing";
        }
    }

    /** A class of a Class-Path jar, defined by this loader; null when none has it. */
    private Class<?> findOnClassPath(String name) throws ClassNotFoundException {
        if (eagerClasses.contains(name)) {
            return null; // the archive's own class, not defined yet: never a Class-Path jar's copy
        }
        String path = name.replace('.', '/') + ".class";
        for (int i = 0; i < classPathJars.size(); i++) {
            JarFile jar = classPathJars.get(i);
            JarEntry entry = versionedEntry(jar, path);
            if (entry == null) {
                continue;
            }
            try {
                InputStream in = jar.getInputStream(entry);
                byte[] b;
                try {
                    b = readEntry(in, new byte[8192]);
                } finally {
                    in.close();
                }
                int dot = name.lastIndexOf('.');
                if (dot >= 0) {
                    String packageName = name.substring(0, dot);
                    Package p = getPackage(packageName);
                    if (p == null) {
                        defineJarPackage(packageName, jar.getManifest(), classPathURLs.get(i));
                    } else if (p.isSealed() && !p.isSealed(classPathURLs.get(i))) {
                        throw new SecurityException("sealing violation: package " + packageName + " is sealed");
                    }
                }
                return defineClass(name, b, 0, b.length, classPathDomains.get(i));
            } catch (IOException e) {
                throw new ClassNotFoundException(name, e);
            }
        }
        return null;
    }

    /** The entry for the running version of a multi-release jar, else the entry itself. */
    private static JarEntry versionedEntry(JarFile jar, String path) {
        try {
            Manifest m = jar.getManifest();
            String release = m == null ? null : m.getMainAttributes().getValue("Multi-Release");
            if (feature >= 9 && release != null && release.trim().equalsIgnoreCase("true")) {
                for (int v = feature; v >= 9; v--) {
                    JarEntry e = jar.getJarEntry("META-INF/versions/" + v + "/" + path);
                    if (e != null) {
                        return e;
                    }
                }
            }
        } catch (IOException e) {
            // the manifest cannot be read: the entry itself
        }
        return jar.getJarEntry(path);
    }

    /** URLs of a resource in the Class-Path jars ("jar:" + jar + "!/" + name), the first or all. */
    private static ArrayList<URL> classPathResources(String name, boolean first) {
        ArrayList<URL> found = new ArrayList<URL>();
        for (int i = 0; i < classPathJars.size() && !(first && !found.isEmpty()); i++) {
            if (versionedEntry(classPathJars.get(i), name) != null) {
                try {
                    found.add(new URL("jar:" + classPathURLs.get(i).toExternalForm() + "!/"
                            + new URI(null, null, name, null).getRawPath()));
                } catch (Exception e) {
                    // a name no URL can carry
                }
            }
        }
        return found;
    }

    /**
     * The release that reads class files up to `classVersion` ("52.0" is 8, "61.0" is 17: each
     * release adds one); anything else 8.
     */
    static int featureVersion(String classVersion) {
        try {
            int dot = classVersion.indexOf('.');
            return Math.max(8, Integer.parseInt(dot < 0 ? classVersion : classVersion.substring(0, dot)) - 44);
        } catch (RuntimeException e) {
            return 8;
        }
    }

    /**
     * The eager reading's counterpart of {@link #findVersionedEntry}: versioned classes and
     * module-info are never classes of their own name (they are neither defined nor reported);
     * in a multi-release archive each versioned class and resource for the highest version up to
     * the running one takes the place of its base entry. Versioned resources stay readable by
     * their own names too, as JarFile gives them.
     */
    private static void selectVersions(ArrayList<String> names, ArrayList<byte[]> bytes, Map<String, byte[]> table) {
        HashMap<String, Integer> versions = new HashMap<String, Integer>();
        HashMap<String, byte[]> classes = new HashMap<String, byte[]>();
        for (int i = names.size() - 1; i >= 0; i--) {
            String name = names.get(i);
            boolean versioned = name.startsWith("META-INF.versions.");
            if (versioned || name.equals("module-info")) {
                if (versioned && multiRelease) {
                    choose(name.substring(18), '.', bytes.get(i), versions, classes);
                }
                names.remove(i);
                bytes.remove(i);
            }
        }
        classes.remove("module-info");
        for (Map.Entry<String, byte[]> e : classes.entrySet()) {
            int at = names.indexOf(e.getKey());
            if (at >= 0) {
                bytes.set(at, e.getValue());
            } else {
                names.add(e.getKey());
                bytes.add(e.getValue());
            }
        }
        if (multiRelease) {
            HashMap<String, byte[]> others = new HashMap<String, byte[]>();
            versions.clear();
            for (Map.Entry<String, byte[]> e : table.entrySet()) {
                if (e.getKey().startsWith("/META-INF/versions/")) {
                    choose(e.getKey().substring(19), '/', e.getValue(), versions, others);
                }
            }
            for (Map.Entry<String, byte[]> e : others.entrySet()) {
                if (!e.getKey().endsWith("/")) { // a version's folder leaves the base folder as it is
                    table.put("/" + e.getKey(), e.getValue());
                }
            }
        }
    }

    /** Keeps `data` for the name after "N" + separator when N is the best version so far. */
    private static void choose(String versioned, char separator, byte[] data, HashMap<String, Integer> versions,
            HashMap<String, byte[]> chosen) {
        int at = versioned.indexOf(separator);
        int version;
        try {
            version = Integer.parseInt(versioned.substring(0, at));
        } catch (RuntimeException e) {
            return;
        }
        String name = versioned.substring(at + 1);
        Integer known = versions.get(name);
        if (version >= 9 && version <= feature && name.length() > 0 && (known == null || known.intValue() < version)) {
            versions.put(name, Integer.valueOf(version));
            chosen.put(name, data);
        }
    }


    /**
     * Keeps the manifest entry for getResource where the reading did not (a stream reads the
     * manifest before its first entry): its own bytes under its own name, found through the
     * central directory as JarFile finds it; where that directory cannot be read, the manifest as
     * read, written out again.
     */
    private static void keepManifestEntry(byte[] jar, Manifest read) {
        manifestKey = "/META-INF/MANIFEST.MF";
        manifestBytes = null;
        int end = endRecord(jar);
        try {
            int p = end < 0 ? -1 : (int) le32(jar, end + 16);
            for (int i = end < 0 ? 0 : le16(jar, end + 10); i > 0 && p + 46 <= end && le32(jar, p) == 0x02014b50L; i--) {
                int n = le16(jar, p + 28);
                if (n == 20 && isManifestName(entryName(jar, p))) {
                    manifestKey = "/" + entryName(jar, p);
                    manifestBytes = inflate(jar, p);
                    return;
                }
                p += 46 + n + le16(jar, p + 30) + le16(jar, p + 32);
            }
        } catch (IOException | RuntimeException e) {
            // written out again below
        }
        try {
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            read.write(out);
            manifestBytes = out.toByteArray();
        } catch (IOException e) {
            manifestBytes = null;
        }
    }

    /** The name of the entry whose central directory record is at `p`. */
    private static String entryName(byte[] b, int p) {
        return new String(b, p + 46, le16(b, p + 28), java.nio.charset.StandardCharsets.UTF_8);
    }

    /**
     * The bytes of the archive entry "/" + name: a resource, or the manifest, which java -jar
     * serves as any other entry of the jar; null when the archive has none of that name.
     */
    private static byte[] entryBytes(String key) {
        byte[] data = resources.get(key);
        if (data == null) {
            data = lazyResource(key);
        }
        if (data == null && key.equals(manifestKey)) {
            data = manifestBytes;
        }
        return data;
    }

    /** True when the bytes begin like a zip file (a local entry, or the end of an empty one). */
    private static boolean isZip(byte[] b) {
        return b.length >= 4 && b[0] == 'P' && b[1] == 'K' && ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6));
    }

    public static int getRuntimeVersion() {
        return runtimeVersion(System.getProperty("java.runtime.version"));
    }

    /**
     * The number the launcher compares with 149. A "1.x" text gives its first three digits
     * (1.5.0_11 is 150, 1.4.2 is 142); a text of the modern numbering, whose first number is 9 or
     * more, gives that number times 100 (11.0.22 is 1100, 25 is 2500), later than every 1.x
     * runtime. No text, or fewer than three digits in a 1.x text, gives 0.
     */
    static int runtimeVersion(String text) {
        try {
            int end = 0;
            while (end < text.length() && text.charAt(end) >= '0' && text.charAt(end) <= '9') {
                end++;
            }
            if (end > 0 && end <= 4) {
                int feature = Integer.parseInt(text.substring(0, end));
                if (feature >= 9) {
                    return feature * 100;
                }
            }
            return Integer.parseInt(dripNumber(text).substring(0, 3));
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
        URL url = findResource(name); // the archive's entry comes before the parent's
        return url != null ? url : super.getResource(name);
    }

    /** The archive's entry of that name, as the URL that {@link #getResource} gives, or null. */
    protected URL findResource(String name) {
        if (entryBytes("/" + name) != null) {
            try {
                return memoryURL(name);
            } catch (MalformedURLException e) {
                e.printStackTrace();
            }
        }
        ArrayList<URL> found = classPathResources(name, true);
        return found.isEmpty() ? null : found.get(0);
    }

    /**
     * The archive's entry of that name, for lookups that enumerate every loader's resources
     * (ServiceLoader and the META-INF/services files, frameworks that scan for a file name).
     */
    protected Enumeration<URL> findResources(String name) {
        Vector<URL> found = new Vector<URL>(1);
        if (entryBytes("/" + name) != null) {
            try {
                found.add(memoryURL(name));
            } catch (MalformedURLException e) {
                e.printStackTrace();
            }
        }
        found.addAll(classPathResources(name, false));
        return found.elements();
    }

    public InputStream getResourceAsStream(String name) {
        if (name.startsWith("/")) {
            name = name.substring(1);
        }
        byte[] data = entryBytes("/" + name);
        if (data != null) {
            return new ByteArrayInputStream(data);
        }
        return super.getResourceAsStream(name);
    }

    /**
     * The URL of an archive entry: "jar:" + the executable's file URL + "!/" + name, the form
     * java -jar gives (its text, turned back into a URL, opens the executable as a jar and reads
     * the same entry); "file:///" + name where the executable is not known. Both are opened from
     * {@link #resources} where the URL support is available.
     */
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
        String text = "file:///" + name;
        if (codeBase != null) {
            try {
                // The entry name quoted as a URL path, as the JDK's jar loading quotes it.
                text = "jar:" + codeBase.toExternalForm() + "!/" + new URI(null, null, name, null).getRawPath();
            } catch (URISyntaxException e) {
                throw new MalformedURLException(e.getMessage());
            }
        }
        return handler == null ? new URL(text) : new URL(null, text, handler);
    }

    /**
     * The bytes of the archive entry that a URL of {@link #getResource} names, in either form
     * (also the text of one turned back into a URL); null for any other URL. For Toolkit and the
     * URL support.
     */
    public static byte[] resourceOf(URL url) {
        String key = url.getFile();
        if ("jar".equals(url.getProtocol())) {
            URL base = codeBase;
            String prefix = base == null ? null : base.toExternalForm() + "!/";
            if (prefix == null || !key.startsWith(prefix)) {
                return null;
            }
            key = key.substring(prefix.length());
            try {
                key = "/" + new URI("x:/" + key).getPath().substring(1);
            } catch (URISyntaxException e) {
                key = "/" + key; // not quoted at all: the name as it stands
            }
        } else if (!"file".equals(url.getProtocol())) {
            return null;
        }
        return entryBytes(key);
    }

    /**
     * Defines the collected classes pass after pass, each pass from the last index down, until a
     * pass defines nothing; then reports what is left.
     *
     * An attempt that must fail for want of a supertype is not made: its class file names, as
     * superclass or interface, a class of the archive that is not defined yet and that the
     * parent loader cannot supply, so the VM would throw NoClassDefFoundError and define nothing.
     * Leaving such attempts out changes no definition and no order of definitions. When a pass
     * defines nothing, it is made once more with every attempt real, so the dependency map and
     * the report hold exactly what the VM says about the classes that are left.
     */
    private static void definePasses(ArrayList<String> names, ArrayList<byte[]> bytes,
            HashMap<String, String> dependencies) {
        HashMap<String, Boolean> parentHas = new HashMap<String, Boolean>();
        // On 9 and later the answer is the package's; an archive lists a package's classes
        // together, so the last package's answer is kept instead of asking for every class.
        String lastPackage = null;
        boolean lastProvided = false;
        for (int i = names.size() - 1; i >= 0; i--) {
            String name = names.get(i);
            int dot = name.lastIndexOf('.');
            boolean provided;
            if (lastPackage != null && dot == lastPackage.length() && name.startsWith(lastPackage)) {
                provided = lastProvided;
            } else {
                provided = providedByRuntime(name, true);
                if (runtimePackages != null && dot > 0) {
                    lastPackage = name.substring(0, dot);
                    lastProvided = provided;
                }
            }
            if (provided) {
                // java -jar asks the parent first: the runtime's class is the class.
                names.remove(i);
                bytes.remove(i);
            }
        }
        int count = names.size();
        ArrayList<String[]> supertypes = new ArrayList<String[]>(count);
        HashSet<String> archived = new HashSet<String>(names);
        eagerClasses = archived;
        int maxMajor = runtimeClassMajor();
        for (int i = 0; i < count; i++) {
            supertypes.add(names.get(i).startsWith("java.") ? null : supertypes(names.get(i), bytes.get(i), maxMajor));
        }
        HashSet<String> defined = new HashSet<String>();
        HashSet<String> broken = new HashSet<String>(); // refused by the VM: reported, not tried again
        boolean allReal = false;
        while (!names.isEmpty()) {
            int size = names.size();
            boolean skipped = false;
            for (int i = size - 1; i >= 0; i--) {
                String name = names.get(i);
                if (broken.contains(name)) {
                    continue;
                }
                if (!allReal) {
                    String missing = missingSupertype(supertypes.get(i), archived, defined, parentHas);
                    if (missing != null) {
                        dependencies.put(name, missing);
                        skipped = true;
                        continue;
                    }
                }
                try {
                    loader.defineArchiveClass(name, bytes.get(i));
                    defined.add(name);
                    names.remove(i);
                    bytes.remove(i);
                    supertypes.remove(i);
                } catch (NoClassDefFoundError e) {
                    dependencies.put(name, String.valueOf(e.getMessage()).replace('/', '.'));
                } catch (UnsupportedClassVersionError e) {
                    throw unsupportedVersion(name);
                } catch (LinkageError e) {
                    broken.add(name); // this class's failure (a bad class file, a duplicate), not the end of load
                }
            }
            if (names.size() == size) {
                if (skipped) {
                    allReal = true;
                    continue;
                }
                report(names, dependencies);
                return;
            }
            allReal = false;
        }
    }

    /**
     * The first supertype that is certainly missing now: a class of the archive, not defined
     * yet, that the parent loader cannot supply; null if there is none.
     */
    private static String missingSupertype(String[] types, HashSet<String> archived, HashSet<String> defined,
            HashMap<String, Boolean> parentHas) {
        if (types == null) {
            return null;
        }
        for (String type : types) {
            if (archived.contains(type) && !defined.contains(type) && !parentHas(type, parentHas)) {
                return type;
            }
        }
        return null;
    }

    /**
     * True when java -jar would take the class from the runtime rather than from the archive: on
     * 9 and later every class of a package of a module of the boot layer, whether the module has
     * it or not; on 8 (or without the package list) a class the parent loader finds, which the
     * eager reading asks for (`askParent`); lazy definition leaves that to loadClass.
     */
    private static boolean providedByRuntime(String name, boolean askParent) {
        if (name.startsWith("java.")) {
            return true; // the runtime's, and never definable by an application's loader
        }
        Set<String> packages = runtimePackages;
        if (packages != null) {
            int dot = name.lastIndexOf('.');
            return dot > 0 && packages.contains(name.substring(0, dot));
        }
        if (!askParent) {
            return false;
        }
        try {
            Class.forName(name, false, loader.getParent());
            return true;
        } catch (ClassNotFoundException e) {
            return false;
        } catch (LinkageError e) {
            return true;
        }
    }

    /** Fills {@link #runtimePackages} once through RuntimePackages, compiled for runtime 9. */
    private static synchronized void runtimePackages() {
        if (runtimePackages == null && RUNTIME_PACKAGES.length() > 0) {
            try {
                Loader support = new Loader();
                support.defineSupportClass(RUNTIME_PACKAGES);
                Class.forName("RuntimePackages", true, support);
            } catch (Throwable e) {
                e.printStackTrace();
            }
        }
    }

    private static boolean parentHas(String name, HashMap<String, Boolean> known) {
        Boolean has = known.get(name);
        if (has == null) {
            try {
                Class.forName(name, false, loader.getParent());
                has = Boolean.TRUE;
            } catch (ClassNotFoundException e) {
                has = Boolean.FALSE;
            } catch (LinkageError e) {
                has = Boolean.TRUE; // found but broken: only a real attempt tells what happens
            }
            known.put(name, has);
        }
        return has.booleanValue();
    }

    /** The highest class-file major version that this runtime accepts. */
    private static int runtimeClassMajor() {
        try {
            String v = System.getProperty("java.class.version");
            return Integer.parseInt(v.substring(0, v.indexOf('.')));
        } catch (Exception e) {
            return 0;
        }
    }

    /**
     * Superclass and interfaces ("." form) named by a class file, or null where an attempt to
     * define it could fail for another reason first: a version this runtime refuses, a name
     * other than the entry's, or a file this reader does not understand.
     */
    private static String[] supertypes(String name, byte[] b, int maxMajor) {
        try {
            if (b.length < 10 || (b[0] & 0xff) != 0xca || (b[1] & 0xff) != 0xfe || (b[2] & 0xff) != 0xba
                    || (b[3] & 0xff) != 0xbe) {
                return null;
            }
            int minor = u2(b, 4);
            int major = u2(b, 6);
            if (major > maxMajor || (major >= 56 && minor != 0)) {
                return null;
            }
            int entries = u2(b, 8);
            int[] offsets = new int[entries];
            int p = 10;
            for (int i = 1; i < entries; i++) {
                offsets[i] = p;
                int tag = b[p] & 0xff;
                switch (tag) {
                    case 1: // Utf8
                        p += 3 + u2(b, p + 1);
                        break;
                    case 3: case 4: case 9: case 10: case 11: case 12: case 17: case 18:
                        p += 5;
                        break;
                    case 5: case 6: // Long, Double take two slots
                        p += 9;
                        i++;
                        break;
                    case 7: case 8: case 16: case 19: case 20:
                        p += 3;
                        break;
                    case 15:
                        p += 4;
                        break;
                    default:
                        return null;
                }
            }
            int thisClass = u2(b, p + 2);
            int superClass = u2(b, p + 4);
            int interfaces = u2(b, p + 6);
            if (!name.equals(className(b, offsets, thisClass))) {
                return null;
            }
            String[] types = new String[interfaces + 1];
            types[0] = superClass == 0 ? "java.lang.Object" : className(b, offsets, superClass);
            for (int i = 0; i < interfaces; i++) {
                types[i + 1] = className(b, offsets, u2(b, p + 8 + 2 * i));
            }
            return types;
        } catch (RuntimeException e) {
            return null;
        }
    }

    private static String className(byte[] b, int[] offsets, int index) {
        int p = offsets[index];
        if ((b[p] & 0xff) != 7) {
            throw new IllegalArgumentException();
        }
        int utf8 = offsets[u2(b, p + 1)];
        if ((b[utf8] & 0xff) != 1) {
            throw new IllegalArgumentException();
        }
        int length = u2(b, utf8 + 1);
        char[] text = new char[length];
        for (int i = 0; i < length; i++) {
            int c = b[utf8 + 3 + i] & 0xff;
            if (c >= 0x80) {
                throw new IllegalArgumentException(); // names of the archive's classes are ASCII here
            }
            text[i] = c == '/' ? '.' : (char) c;
        }
        return new String(text);
    }

    private static int u2(byte[] b, int p) {
        return ((b[p] & 0xff) << 8) | (b[p + 1] & 0xff);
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
        // Digit by digit: a substring and a parse per byte cost milliseconds before the JIT starts.
        byte[] b = new byte[hex.length() / 2];
        for (int i = 0; i < b.length; i++) {
            b[i] = (byte) (hexDigit(hex.charAt(2 * i)) << 4 | hexDigit(hex.charAt(2 * i + 1)));
        }
        defineClass(null, b, 0, b.length);
    }

    /** The value of a hexadecimal digit of the build's embedding ("0"-"9", "a"-"f" or "A"-"F"). */
    private static int hexDigit(char c) {
        return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    }
}

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.InputStream;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.jar.Attributes;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import java.util.jar.JarOutputStream;
import java.util.jar.Manifest;

/**
 * Loader.load against a URLClassLoader on one archive. Modes:
 *   prepare SRC.jar DIR   writes DIR/archive-order.jar (SRC's order) and DIR/worst-order.jar
 *                         (every class after all of its supertypes, shallow classes first), both
 *                         with BenchMain as their main class, and DIR/deep-chains.jar
 *                         (synthetic: long chains of subclasses, every superclass first)
 *   loader JAR            prints the milliseconds of Loader.load(bytes of JAR), wall and CPU
 *   urlcl JAR             prints the milliseconds a URLClassLoader takes to load every class of
 *                         JAR in archive order, wall and CPU
 * CPU: the main thread's, from the start of the VM; on a loaded machine it varies far less than
 * the wall time.
 * Each measurement runs in a fresh JVM (bench/runtime-load.sh).
 */
public class LoadBench {
    public static void main(String[] args) throws Throwable {
        switch (args[0]) {
            case "prepare":
                prepare(Path.of(args[1]), Path.of(args[2]));
                break;
            case "loader": {
                byte[] jar = Files.readAllBytes(Path.of(args[1]));
                long t0 = System.nanoTime();
                Class<?> main = Loader.load(jar);
                long t1 = System.nanoTime();
                if (!main.getName().equals("BenchMain")) {
                    throw new IllegalStateException(main.getName());
                }
                System.out.println((t1 - t0) / 1e6 + " " + cpuMillis());
                break;
            }
            case "urlcl": {
                List<String> names = classNames(Path.of(args[1]));
                long t0 = System.nanoTime();
                URLClassLoader loader = new URLClassLoader(new URL[] {new File(args[1]).toURI().toURL()});
                for (String name : names) {
                    try {
                        Class.forName(name, false, loader);
                    } catch (Throwable e) {
                        // same classes that Loader reports; both sides pay for the attempt
                    }
                }
                long t1 = System.nanoTime();
                System.out.println((t1 - t0) / 1e6 + " " + cpuMillis());
                break;
            }
            default:
                throw new IllegalArgumentException(args[0]);
        }
    }

    private static double cpuMillis() {
        return java.lang.management.ManagementFactory.getThreadMXBean().getCurrentThreadCpuTime() / 1e6;
    }

    private static List<String> classNames(Path jar) throws Exception {
        List<String> names = new ArrayList<>();
        try (JarFile file = new JarFile(jar.toFile())) {
            for (Enumeration<JarEntry> e = file.entries(); e.hasMoreElements();) {
                String n = e.nextElement().getName();
                if (n.endsWith(".class") && !n.contains("-") && !n.startsWith("META-INF")) {
                    names.add(n.substring(0, n.length() - 6).replace('/', '.'));
                }
            }
        }
        return names;
    }

    private static void prepare(Path src, Path dir) throws Exception {
        Map<String, byte[]> entries = new LinkedHashMap<>();
        try (JarFile file = new JarFile(src.toFile())) {
            for (Enumeration<JarEntry> e = file.entries(); e.hasMoreElements();) {
                JarEntry entry = e.nextElement();
                String n = entry.getName();
                // module-info and multi-release variants are not classes of the archive's own
                if (n.equals("META-INF/MANIFEST.MF") || n.endsWith("module-info.class") || n.startsWith("META-INF/versions/")) {
                    continue;
                }
                try (InputStream in = file.getInputStream(entry)) {
                    entries.put(n, in.readAllBytes());
                }
            }
        }
        entries.put("BenchMain.class", benchMain());
        Files.createDirectories(dir);
        write(dir.resolve("archive-order.jar"), entries, new ArrayList<>(entries.keySet()));

        // Depth of each class: 1 + the deepest of its supertypes in the archive.
        URLClassLoader loader = new URLClassLoader(new URL[] {src.toUri().toURL()}, null);
        Map<String, Integer> depth = new HashMap<>();
        for (String n : entries.keySet()) {
            if (n.endsWith(".class")) {
                depth(n.substring(0, n.length() - 6).replace('/', '.'), loader, entries, depth);
            }
        }
        List<String> order = new ArrayList<>(entries.keySet());
        order.sort((a, b) -> Integer.compare(depthOf(a, depth), depthOf(b, depth)));
        write(dir.resolve("worst-order.jar"), entries, order);
        int max = depth.values().stream().mapToInt(Integer::intValue).max().orElse(0);
        System.out.println(entries.size() + " entries, deepest chain " + (max + 1) + " classes");
        deepChains(dir);
    }

    /** DIR/deep-chains.jar: CHAINS chains of DEPTH classes each, every superclass first. */
    private static void deepChains(Path dir) throws Exception {
        int chains = 5;
        int depth = 200;
        Path src = Files.createDirectories(dir.resolve("deep-src"));
        Path out = Files.createDirectories(dir.resolve("deep-classes"));
        List<String> args = new ArrayList<>(List.of("--release", "8", "-Xlint:-options", "-d", out.toString()));
        for (int c = 0; c < chains; c++) {
            for (int d = 0; d < depth; d++) {
                String name = "C" + c + "_" + d;
                String body = "public class " + name + (d == 0 ? "" : " extends C" + c + "_" + (d - 1))
                        + " { public int level() { return " + d + "; } }";
                Path file = src.resolve(name + ".java");
                Files.writeString(file, body);
                args.add(file.toString());
            }
        }
        if (javax.tools.ToolProvider.getSystemJavaCompiler().run(null, null, null, args.toArray(new String[0])) != 0) {
            throw new IllegalStateException("javac");
        }
        Map<String, byte[]> entries = new LinkedHashMap<>();
        for (int d = 0; d < depth; d++) {
            for (int c = 0; c < chains; c++) {
                String name = "C" + c + "_" + d + ".class";
                entries.put(name, Files.readAllBytes(out.resolve(name)));
            }
        }
        entries.put("BenchMain.class", benchMain());
        write(dir.resolve("deep-chains.jar"), entries, new ArrayList<>(entries.keySet()));
        System.out.println("deep-chains: " + chains + " chains of " + depth + " classes, every superclass first");
    }

    private static int depthOf(String entry, Map<String, Integer> depth) {
        return entry.endsWith(".class") ? depth.getOrDefault(entry.substring(0, entry.length() - 6).replace('/', '.'), 0) : -1;
    }

    private static int depth(String name, ClassLoader loader, Map<String, byte[]> entries, Map<String, Integer> depth) {
        Integer known = depth.get(name);
        if (known != null) {
            return known;
        }
        int d = 0;
        try {
            Class<?> c = Class.forName(name, false, loader);
            List<Class<?>> supers = new ArrayList<>(List.of(c.getInterfaces()));
            if (c.getSuperclass() != null) {
                supers.add(c.getSuperclass());
            }
            for (Class<?> s : supers) {
                if (entries.containsKey(s.getName().replace('.', '/') + ".class")) {
                    d = Math.max(d, 1 + depth(s.getName(), loader, entries, depth));
                }
            }
        } catch (Throwable e) {
            d = 0;
        }
        depth.put(name, d);
        return d;
    }

    private static void write(Path file, Map<String, byte[]> entries, List<String> order) throws Exception {
        Manifest manifest = new Manifest();
        manifest.getMainAttributes().put(Attributes.Name.MANIFEST_VERSION, "1.0");
        manifest.getMainAttributes().put(Attributes.Name.MAIN_CLASS, "BenchMain");
        try (JarOutputStream out = new JarOutputStream(Files.newOutputStream(file), manifest)) {
            for (String n : order) {
                out.putNextEntry(new JarEntry(n));
                out.write(entries.get(n));
                out.closeEntry();
            }
        }
    }

    /** The class file of "public class BenchMain { }", compiled for runtime 8. */
    private static byte[] benchMain() throws Exception {
        Path tmp = Files.createTempDirectory("benchmain");
        Path src = tmp.resolve("BenchMain.java");
        Files.writeString(src, "public class BenchMain { public static void main(String[] a) { } }");
        int rc = javax.tools.ToolProvider.getSystemJavaCompiler().run(null, null, null, "--release", "8", "-d",
                tmp.toString(), src.toString());
        if (rc != 0) {
            throw new IllegalStateException("javac");
        }
        return Files.readAllBytes(tmp.resolve("BenchMain.class"));
    }
}

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import java.util.jar.JarOutputStream;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;
import java.util.zip.ZipOutputStream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;
import org.junit.jupiter.api.io.TempDir;

/**
 * Archives packed as they are, each run packed (eager, LAZY, CDS first and later start) on
 * runtimes 17 and 25, against `java -jar` on the same archive and runtime: exit code, what the
 * log holds against what java -jar prints (both streams), and the files written. The launcher's
 * report of classes it cannot define is no difference; an exception no thread catches ends the
 * launcher with -1 where java -jar ends with 0. Every run is started at once, a few at a time.
 */
class JarFidelityE2eTest {
    private static final String DEBIAN = "/usr/share/java/";
    private static final String[] MODES = {"eager", "LAZY", "CDS", "CDS again"};

    @TempDir
    static Path work;
    private static final Map<String, Case> cases = new LinkedHashMap<>();
    private static final Map<String, Future<String>> runs = new LinkedHashMap<>();
    private static ExecutorService pool;
    private static Path selfAware;

    /** An archive (null when a Debian package is missing), its arguments, its launcher exit status. */
    record Case(Path jar, String missing, List<String> args, Integer launcherExit) {
    }

    @BeforeAll
    static void startEveryRun() throws Exception {
        Map<String, byte[]> aware = Fixtures.compile(work.resolve("aware"), 8,
            "aware/Main", """
                package aware;
                import java.io.*;
                import java.net.URL;
                import java.nio.file.*;
                public class Main {
                    public static void main(String[] args) throws Exception {
                        URL location = Main.class.getProtectionDomain().getCodeSource().getLocation();
                        System.out.println("location " + location);
                        File self = new File(location.toURI());
                        try (java.util.jar.JarFile jar = new java.util.jar.JarFile(self)) {
                            System.out.println("own jar: " + jar.getManifest().getMainAttributes().getValue("Main-Class")
                                + ", conf " + (jar.getEntry("conf/app.properties") != null));
                        }
                        try (java.util.zip.ZipFile zip = new java.util.zip.ZipFile(self)) {
                            System.out.println("own zip: " + zip.size() + " entries");
                        }
                        Package p = Main.class.getPackage();
                        System.out.println("package " + p.getImplementationTitle() + " " + p.getImplementationVersion()
                            + ", declared " + p.getSpecificationVersion() + ", sealed " + p.isSealed());
                        URL url = Main.class.getResource("/conf/app.properties");
                        System.out.println("url " + url + " path " + url.getPath());
                        System.out.println("through text: " + read(new URL(url.toString())));
                        System.out.println("through a URI: " + read(url.toURI().toURL()));
                        System.out.println("version " + Which.one() + ", resource " + read(Main.class.getResource("/conf/which.txt")));
                        for (String entry : System.getProperty("java.class.path").split(File.pathSeparator)) {
                            System.out.println("class path entry exists: " + new File(entry).exists());
                        }
                        System.out.println("sax from the runtime: " + (org.xml.sax.helpers.DefaultHandler.class.getClassLoader()
                            != Main.class.getClassLoader()));
                        System.err.println("to the error stream");
                        Files.write(Paths.get("written.txt"), ("written by " + p.getImplementationVersion()).getBytes("UTF-8"));
                    }
                    static String read(URL url) throws IOException {
                        try (InputStream in = url.openStream()) {
                            return new BufferedReader(new InputStreamReader(in, "UTF-8")).readLine();
                        }
                    }
                }""",
            "aware/Which", "package aware; class Which { static String one() { return \"base\"; } }",
            "Crash", """
                public class Crash {
                    public static void main(String[] a) throws Exception {
                        Thread t = new Thread(() -> { throw new IllegalStateException("worker failed"); }, "worker");
                        t.start();
                        t.join(); // java -jar would go on here; the launcher ends the process
                    }
                }""");
        byte[] nine = Fixtures.compile(work.resolve("nine"), 9,
            "aware/Which", "package aware; class Which { static String one() { return \"nine\"; } }").get("aware/Which.class");

        // Project-made: its own archive, packages, URLs, a multi-release class and resource.
        selfAware = zip(work.resolve("self-aware.jar"), new String[][] {
            {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: aware/Main\r\nMulti-Release: true\r\n"
                + "Implementation-Title: aware\r\nImplementation-Version: 4.5.6\r\n\r\nName: aware/\r\n"
                + java.util.jar.Attributes.Name.SPECIFICATION_VERSION + ": 7.8\r\nSealed: true\r\n\r\n"},
            {"conf/app.properties", "key=value from the archive\n"},
            {"conf/which.txt", "base\n"},
            {"META-INF/versions/9/conf/which.txt", "nine\n"},
        }, Map.of("aware/Main.class", aware.get("aware/Main.class"), "aware/Which.class", aware.get("aware/Which.class"),
            "META-INF/versions/9/aware/Which.class", nine));
        Path crash = zip(work.resolve("crash.jar"), new String[][] {
            {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: Crash\r\n\r\n"}}, Map.of("Crash.class",
            aware.get("Crash.class")));

        Path artifact = Path.of(DEBIAN + "maven3-artifact.jar");
        Path jaxp = Path.of(DEBIAN + "jaxp-1.4.jar");
        add("Class-Path, multi-release, services (JUnit console, as it is)", debian("junit-platform-console-standalone.jar",
            "junit5"), List.of("--disable-banner", "--list-engines"), null);
        add("usage and status of its own (JUnit console, as it is)", debian("junit-platform-console.jar", "junit5"),
            List.of("--help"), null);
        add("exits with a status of its own (plexus-classworlds, as it is)",
            debian("plexus-classworlds.jar", "libplexus-classworlds-java"), List.of(), null);
        add("manifest last (maven3-artifact, entries reordered)", Files.exists(artifact)
            ? reordered(artifact, work.resolve("manifest-last.jar")) : null, "libmaven3-core-java", List.of("1.0", "1.0.0"));
        add("fat jar with copies of the runtime's XML API (maven3-artifact + jaxp)",
            Files.exists(artifact) && Files.exists(jaxp) ? flattened(work.resolve("fat.jar"), artifact, jaxp) : null,
            "libmaven3-core-java libxml-commons-external-java", List.of("2.0-SNAPSHOT", "2.0"));
        add("its own archive, packages, URLs through text, versions, class path", selfAware, null, List.of());
        cases.put("an exception no thread catches: -1 where java -jar gives 0", new Case(crash, null, List.of(), 255));

        pool = Executors.newFixedThreadPool(4);
        for (String home : List.of(System.getProperty("java17.home", "/usr/lib/jvm/java-17-openjdk-amd64"),
                System.getProperty("java25.home", "/usr/lib/jvm/temurin-25-jdk-amd64"))) {
            Path jdk = Path.of(home);
            if (!Files.isExecutable(jdk.resolve("bin/java"))) {
                continue;
            }
            int n = 0;
            for (Map.Entry<String, Case> c : cases.entrySet()) {
                Case k = c.getValue();
                if (k.jar() == null) {
                    continue;
                }
                Path dir = work.resolve(jdk.getFileName() + "-" + n++);
                runs.put(jdk.getFileName() + " | " + c.getKey(), pool.submit(() -> compare(jdk, dir, k)));
            }
        }
    }

    @AfterAll
    static void stop() {
        pool.shutdownNow();
    }

    @TestFactory
    Stream<DynamicTest> packedRunsAsJavaJarRuns() {
        return Stream.concat(cases.entrySet().stream().filter(c -> c.getValue().jar() == null)
                .map(c -> DynamicTest.dynamicTest(c.getKey(), () -> assumeTrue(false,
                        "Debian package missing: " + c.getValue().missing()))),
            runs.entrySet().stream().map(r -> DynamicTest.dynamicTest(r.getKey(),
                () -> assertEquals("", r.getValue().get(5, TimeUnit.MINUTES)))));
    }

    /**
     * The packed executable is the application's jar for JarFile and ZipFile, as packed and after
     * what packaging does to it, and still starts. (The JDK's java -jar and unzip read no zip with
     * bytes after its end, and JarInputStream reads none with bytes before it: neither is tried.)
     */
    @Test
    void thePackedExecutableOpensAsAJarAfterStripAndInstall() throws Exception {
        Path jdk = Path.of(System.getProperty("java17.home", "/usr/lib/jvm/java-17-openjdk-amd64"));
        assumeTrue(Files.isExecutable(jdk.resolve("bin/java")), "no runtime 17");
        Path dir = Files.createDirectories(work.resolve("stripped"));
        Path packed = dir.resolve("packed");
        pack(dir, packed, selfAware, "eager");
        List<String> names;
        try (ZipFile jar = new ZipFile(selfAware.toFile())) {
            names = jar.stream().map(ZipEntry::getName).collect(Collectors.toList());
        }
        String[][] treatments = {{"as packed"}, {"strip", "@"}, {"strip", "--strip-all", "@"},
            {"strip", "--strip-unneeded", "--remove-section=.comment", "@"}, {"install", "-s", "-m", "0755", "@in", "@"}};
        for (String[] t : treatments) {
            String name = String.join("-", t).replaceAll("[^a-z-]", "");
            Path exe = Files.createDirectories(dir.resolve(name)).resolve("app");
            Files.copy(packed, exe);
            if (t.length > 1) {
                Files.copy(packed, exe.resolveSibling("appin"));
                List<String> cmd = new ArrayList<>();
                for (String a : t) {
                    cmd.add(a.equals("@") ? exe.toString() : a.equals("@in") ? exe.resolveSibling("appin").toString() : a);
                }
                assertEquals(0, run(dir, cmd, Map.of()).exit(), name);
                Files.delete(exe.resolveSibling("appin"));
            }
            try (JarFile jar = new JarFile(exe.toFile())) {
                assertEquals("aware/Main", jar.getManifest().getMainAttributes().getValue("Main-Class"), name);
                assertEquals(names, jar.stream().map(ZipEntry::getName).collect(Collectors.toList()), name);
                assertEquals("key=value from the archive\n",
                        new String(jar.getInputStream(jar.getEntry("conf/app.properties")).readAllBytes(),
                                StandardCharsets.UTF_8), name);
            }
            Result r = run(exe.getParent(), List.of(exe.toString()), Map.of("JAVA_HOME", jdk.toString()));
            assertEquals(0, r.exit(), name + ": " + r.output());
            assertTrue(Files.readString(exe.resolveSibling("app.log")).contains("own jar: aware/Main, conf true\n"), name);
        }
    }

    private static void add(String name, Path jar, String missing, List<String> args) {
        cases.put(name, new Case(jar, missing, args, null));
    }

    private static void add(String name, Path[] jarAndPackage, List<String> args, Integer exit) {
        cases.put(name, new Case(jarAndPackage[0], jarAndPackage[1].toString(), args, exit));
    }

    /** The Debian jar, or null with the package that has it. */
    private static Path[] debian(String jar, String debianPackage) {
        Path path = Path.of(DEBIAN + jar);
        return new Path[] {Files.exists(path) ? path : null, Path.of(debianPackage)};
    }

    /**
     * Runs java -jar and every packed mode in folders of their own; returns the differences, one
     * paragraph each, or "" when there are none.
     */
    private static String compare(Path jdk, Path dir, Case c) throws Exception {
        Path plain = Files.createDirectories(dir.resolve("java-jar"));
        Path jar = Files.copy(c.jar(), plain.resolve("app.jar"));
        List<String> cmd = new ArrayList<>(List.of(jdk.resolve("bin/java").toString(), Fixtures.NO_PERF_DATA, "-jar",
                jar.toString()));
        cmd.addAll(c.args());
        Result expected = run(plain, cmd, Map.of("JAVA_HOME", jdk.toString()));
        String want = expected.output.replace(jar.toString(), "ARCHIVE");
        StringBuilder differences = new StringBuilder();
        for (String mode : MODES) {
            Path packed = Files.createDirectories(dir.resolve(mode.replace(' ', '-')));
            Path exe = packed.resolve("app");
            if (!mode.equals("CDS again")) {
                pack(packed, exe, c.jar(), mode);
            } else {
                packed = dir.resolve("CDS"); // the same executable once more: it uses the archive written before
                exe = packed.resolve("app");
                Files.deleteIfExists(packed.resolve("app.log"));
                try (Stream<Path> left = Files.list(packed)) {
                    for (Path p : (Iterable<Path>) left::iterator) {
                        if (!p.getFileName().toString().equals("app")) {
                            Files.delete(p);
                        }
                    }
                }
            }
            cmd = new ArrayList<>(List.of(exe.toString()));
            cmd.addAll(c.args());
            Result got = run(packed, cmd, Map.of("JAVA_HOME", jdk.toString(), "XDG_CACHE_HOME",
                    dir.resolve("cache").toString()));
            Path logFile = packed.resolve("app.log");
            String log = Files.exists(logFile) ? Files.readString(logFile) : "";
            log = withoutReport(log).replace(exe.toString(), "ARCHIVE");
            int wantExit = c.launcherExit() != null ? c.launcherExit() : expected.exit;
            String files = written(packed, "app", "app.log");
            if (got.exit != wantExit || !log.equals(want) || !files.equals(written(plain, "app.jar"))) {
                differences.append("--- ").append(mode).append(": exit ").append(got.exit).append(" (java -jar ")
                    .append(expected.exit).append(")\n--- log:\n").append(log).append("--- java -jar:\n").append(want)
                    .append("--- files: ").append(files).append(" (java -jar ").append(written(plain, "app.jar"))
                    .append(")\n--- launcher's own output: ").append(got.output).append('\n');
            }
        }
        return differences.toString();
    }

    /** The launcher's report of classes it could not define: its lines, each followed by an empty one. */
    private static String withoutReport(String log) {
        StringBuilder kept = new StringBuilder();
        boolean inReport = false;
        for (String line : log.split("(?<=\n)")) {
            if (line.startsWith("NoClassDefFoundError: ") || (inReport && line.matches("\t\\S+ depends on \\S+\n"))) {
                inReport = true;
                continue;
            }
            if (inReport && line.equals("\n")) {
                inReport = false;
                continue;
            }
            inReport = false;
            kept.append(line);
        }
        return kept.toString();
    }

    /** Names and contents of the files a run left in its folder, apart from the given ones. */
    private static String written(Path dir, String... own) throws IOException {
        TreeMap<String, String> found = new TreeMap<>();
        try (Stream<Path> files = Files.list(dir)) {
            for (Path p : (Iterable<Path>) files::iterator) {
                String name = p.getFileName().toString();
                if (!List.of(own).contains(name) && Files.isRegularFile(p)) {
                    found.put(name, Files.readString(p));
                }
            }
        }
        return found.toString();
    }

    private static void pack(Path dir, Path exe, Path jar, String mode) throws Exception {
        List<String> cmd = new ArrayList<>(List.of(System.getProperty("kestrel.pack"), System.getProperty("kestrel.stub"),
                exe.toString(), "--file", "JAR", jar.toString()));
        if (!mode.equals("eager")) {
            cmd.addAll(List.of("--flag", mode));
        }
        String[][] hosted = {{"LOADER", "Loader"}, {"TOOLKIT", "Toolkit"}, {"FILELOG", "FileLogStream"},
            {"HANDLER", "UncaughtHandler"}};
        for (String[] h : hosted) {
            cmd.addAll(List.of("--file", h[0], Fixtures.RUNTIME_CLASSES + "/" + h[1] + ".class"));
        }
        Result r = run(dir, cmd, Map.of());
        if (r.exit != 0) {
            throw new IllegalStateException("packing failed: " + r.output);
        }
    }

    record Result(int exit, String output) {
    }

    /** Runs a command in `dir` with both streams in one, as a log holds them. */
    private static Result run(Path dir, List<String> cmd, Map<String, String> env) throws Exception {
        ProcessBuilder pb = new ProcessBuilder(cmd).directory(dir.toFile()).redirectErrorStream(true);
        pb.environment().putAll(env);
        pb.environment().put("LC_ALL", "C.UTF-8");
        pb.environment().remove("DISPLAY");
        pb.environment().remove("WAYLAND_DISPLAY");
        pb.environment().remove("JAVA_TOOL_OPTIONS");
        Path out = Files.createTempFile(work, "out", ".txt");
        pb.redirectOutput(out.toFile());
        Process p = pb.start();
        if (!p.waitFor(120, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new IllegalStateException("timed out: " + cmd);
        }
        Result r = new Result(p.exitValue(), Files.readString(out));
        Files.delete(out);
        return r;
    }

    /** A zip of the given text entries, then the given binary ones, in that order. */
    private static Path zip(Path file, String[][] texts, Map<String, byte[]> binaries) throws IOException {
        try (ZipOutputStream out = new ZipOutputStream(Files.newOutputStream(file))) {
            for (String[] t : texts) {
                out.putNextEntry(new ZipEntry(t[0]));
                out.write(t[1].getBytes(StandardCharsets.UTF_8));
            }
            for (Map.Entry<String, byte[]> b : new TreeMap<>(binaries).entrySet()) {
                out.putNextEntry(new ZipEntry(b.getKey()));
                out.write(b.getValue());
            }
        }
        return file;
    }

    /** The archive's entries with its manifest (and the META-INF folder) moved to the end. */
    private static Path reordered(Path jar, Path file) throws IOException {
        try (ZipFile in = new ZipFile(jar.toFile());
                ZipOutputStream out = new ZipOutputStream(Files.newOutputStream(file))) {
            List<? extends ZipEntry> entries = in.stream().collect(Collectors.toList());
            List<ZipEntry> order = new ArrayList<>();
            for (ZipEntry e : entries) {
                if (!e.getName().startsWith("META-INF/")) {
                    order.add(e);
                }
            }
            for (ZipEntry e : entries) {
                if (e.getName().startsWith("META-INF/")) {
                    order.add(e);
                }
            }
            for (ZipEntry e : order) {
                out.putNextEntry(new ZipEntry(e.getName()));
                try (InputStream data = in.getInputStream(e)) {
                    data.transferTo(out);
                }
            }
        }
        return file;
    }

    /** One archive of the first jar's entries and manifest and every class of the others. */
    private static Path flattened(Path file, Path main, Path... others) throws IOException {
        try (JarFile first = new JarFile(main.toFile());
                JarOutputStream out = new JarOutputStream(Files.newOutputStream(file), first.getManifest())) {
            List<String> seen = new ArrayList<>(List.of("META-INF/", "META-INF/MANIFEST.MF"));
            List<JarFile> all = new ArrayList<>(List.of(first));
            for (Path other : others) {
                all.add(new JarFile(other.toFile()));
            }
            for (JarFile jar : all) {
                for (Enumeration<JarEntry> e = jar.entries(); e.hasMoreElements();) {
                    JarEntry entry = e.nextElement();
                    if (seen.contains(entry.getName()) || (jar != first && !entry.getName().endsWith(".class"))) {
                        continue;
                    }
                    seen.add(entry.getName());
                    out.putNextEntry(new JarEntry(entry.getName()));
                    try (InputStream data = jar.getInputStream(entry)) {
                        data.transferTo(out);
                    }
                }
                if (jar != first) {
                    jar.close();
                }
            }
        }
        return file;
    }
}

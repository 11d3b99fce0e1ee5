import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.jar.Manifest;
import java.util.zip.CRC32;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class LoaderTest {
    @TempDir
    static Path work;
    static Map<String, byte[]> classes;

    @BeforeAll
    static void compileFixtures() throws Exception {
        String[] sources = {
            "Base", "public class Base { public String who() { return \"base\"; } }",
            "Sub", "public class Sub extends Base { public String who() { return \"sub of \" + super.who(); } }",
            "Shape", "public interface Shape { int corners(); }",
            "Square", "public class Square implements Shape { public int corners() { return 4; } }",
            "Gone", "public class Gone { }",
            "Mid", "public class Mid extends Gone { }",
            "Top", "public class Top extends Mid { }",
            "p/q/Chain0", "package p.q; public class Chain0 { }",
            "p/q/Deep", "package p.q; public class Deep extends Chain9 { public static int depth() { return 10; } }",
            "Upper", "public class Upper { public static String hi() { return \"upper\"; } }",
            "App", """
                public class App {
                    static { System.out.println("init App"); }
                    public static void main(String[] args) {
                        System.out.println(new Sub().who() + ", " + new Square().corners() + " corners, depth "
                            + p.q.Deep.depth() + ", package " + p.q.Deep.class.getPackage().getName());
                    }
                }""",
            "UrlReader", """
                import java.io.InputStream;
                import java.net.URL;
                public class UrlReader {
                    public static void main(String[] args) throws Exception {
                        URL url = UrlReader.class.getResource("/text/hello.txt");
                        InputStream in = url.openStream();
                        byte[] b = new byte[100];
                        System.out.println(url + " " + new String(b, 0, in.read(b), "UTF-8"));
                    }
                }""",
            "Stranded", "public class Stranded extends Mid { public static void main(String[] a) { } }",
            "Resources", """
                import java.io.*;
                import java.net.URL;
                public class Resources {
                    public static void main(String[] args) throws Exception {
                        ClassLoader cl = Resources.class.getClassLoader();
                        String a = read(cl.getResourceAsStream("text/hello.txt"));
                        String b = read(cl.getResourceAsStream("/text/hello.txt"));
                        URL url = Resources.class.getResource("/text/hello.txt");
                        System.out.println("streams: " + a + " | " + b);
                        System.out.println("url: " + url + " file " + url.getFile() + " reads " + read(url.openStream()));
                        System.out.println("big: " + read(cl.getResourceAsStream("big.bin")).length());
                        System.out.println("icon: " + new javax.swing.ImageIcon(cl.getResource("img/dot.png")).getIconWidth());
                        System.out.println("upper: " + Upper.hi());
                        System.out.println("other: " + cl.getResource("java/lang/Object.class").getProtocol());
                    }
                    static String read(InputStream in) throws IOException {
                        ByteArrayOutputStream out = new ByteArrayOutputStream();
                        byte[] b = new byte[1000];
                        for (int n; (n = in.read(b)) > 0; ) out.write(b, 0, n);
                        return new String(out.toByteArray(), "ISO-8859-1");
                    }
                }"""};
        String[] all = new String[sources.length + 18];
        System.arraycopy(sources, 0, all, 0, sources.length);
        for (int i = 1; i < 10; i++) {
            all[sources.length + 2 * (i - 1)] = "p/q/Chain" + i;
            all[sources.length + 2 * (i - 1) + 1] = "package p.q; public class Chain" + i + " extends "
                    + (i == 1 ? "Chain0" : "Chain" + (i - 1)) + " { }";
        }
        classes = Fixtures.compile(work, 8, all);
    }

    private static String[] chainUp() {
        String[] names = new String[10];
        names[0] = "p.q.Chain0";
        for (int i = 1; i < 10; i++) {
            names[i] = "p.q.Chain" + i;
        }
        return names;
    }

    private static Fixtures.Run load(Fixtures.Jar jar, String name) throws Exception {
        return Fixtures.harness(work, "load", jar.write(work.resolve(name)).toString());
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = ';', value = {
        "subclasses first;    App Sub Base Square Shape p.q.Deep CHAIN_DOWN",
        "superclasses first;  Base Sub Shape Square CHAIN_UP p.q.Deep App",
        "mixed;               Sub App Base CHAIN_UP Square p.q.Deep Shape"})
    void definesEveryClassWhateverTheArchiveOrder(String label, String order) throws Exception {
        String[] up = chainUp();
        String[] down = new String[up.length];
        for (int i = 0; i < up.length; i++) {
            down[i] = up[up.length - 1 - i];
        }
        String expanded = order.replace("CHAIN_UP", String.join(" ", up)).replace("CHAIN_DOWN", String.join(" ", down));
        Fixtures.Jar jar = new Fixtures.Jar().mainClass("App").classes(classes, expanded.trim().split(" +"));
        Fixtures.Run run = load(jar, label.replace(' ', '-') + ".jar");
        assertEquals("init App\nmain: App (context loader)\nsub of base, 4 corners, depth 10, package p.q\n", run.out(), run::toString);
        assertEquals("", run.err(), run::toString);
    }

    /**
     * What java -jar gives, in both modes: the runtime's classes over the archive's copies (also a
     * class the runtime's package lacks stays out), a class the VM refuses reported without ending
     * the load, the manifest found last, a Main-Class written with "/", the manifest's package
     * attributes, and the entries for the running version of a multi-release archive.
     */
    @Test
    void archiveIsSeenAsJavaJarShowsIt() throws Exception {
        Map<String, byte[]> c = Fixtures.compile(work.resolve("jarlike"), 8,
            "org/xml/sax/helpers/DefaultHandler", "package org.xml.sax.helpers; public class DefaultHandler { }",
            "org/xml/sax/helpers/Extra", "package org.xml.sax.helpers; public class Extra extends DefaultHandler { }",
            "app/Which", "package app; class Which { static String one() { return \"base\"; } }",
            "app/Main", """
                package app;
                public class Main {
                    public static void main(String[] a) throws Exception {
                        Package p = Main.class.getPackage();
                        System.out.println("package " + p.getImplementationVersion() + " " + p.getSpecificationTitle());
                        System.out.println("handler from the runtime: "
                            + (org.xml.sax.helpers.DefaultHandler.class.getClassLoader() != Main.class.getClassLoader()));
                        try {
                            Class.forName("org.xml.sax.helpers.Extra");
                            System.out.println("extra from the archive");
                        } catch (ClassNotFoundException e) {
                            System.out.println("extra not found");
                        }
                        System.out.println("version " + Which.one() + ", text "
                            + new java.io.BufferedReader(new java.io.InputStreamReader(
                                Main.class.getResourceAsStream("/which.txt"))).readLine());
                        // The jar's own manifest, as an entry like any other.
                        ClassLoader l = Main.class.getClassLoader();
                        java.io.InputStream in = l.getResource("META-INF/MANIFEST.MF").openStream();
                        int n = 0;
                        while (in.read() >= 0) {
                            n++;
                        }
                        System.out.println("manifest " + n + " bytes, "
                            + java.util.Collections.list(l.getResources("META-INF/MANIFEST.MF")).size() + " found, "
                            + new java.util.jar.Manifest(Main.class.getResourceAsStream("/META-INF/MANIFEST.MF"))
                                .getMainAttributes().getValue("Implementation-Version"));
                    }
                }""");
        byte[] nine = Fixtures.compile(work.resolve("jarlike9"), 9,
            "app/Which", "package app; class Which { static String one() { return \"nine\"; } }").get("app/Which.class");
        byte[] broken = {(byte) 0xca, (byte) 0xfe, (byte) 0xba, (byte) 0xbe, 0, 0, 0, 52, 0};
        String manifest = "Manifest-Version: 1.0\r\nMain-Class: app/Main\r\nMulti-Release: true\r\n"
                + "Implementation-Version: 2.5\r\n\r\nName: app/\r\nSpecification-Title: own section\r\n\r\n";
        Object[] entries = {"org/xml/sax/helpers/DefaultHandler.class", c.get("org/xml/sax/helpers/DefaultHandler.class"),
                "org/xml/sax/helpers/Extra.class", c.get("org/xml/sax/helpers/Extra.class"),
                "app/Main.class", c.get("app/Main.class"), "app/Which.class", c.get("app/Which.class"),
                "META-INF/versions/9/app/Which.class", nine, "module-info.class", broken, "Broken.class", broken,
                "which.txt", "base", "META-INF/versions/11/which.txt", "eleven"};
        Path jar = work.resolve("jarlike.jar");
        Files.write(jar, zip(false, concat(entries, "META-INF/MANIFEST.MF", manifest)));
        // The manifest first and an index: read as a stream, which takes the manifest before any entry.
        Path streamed = work.resolve("jarlike-streamed.jar");
        Files.write(streamed, zip(false, concat(new Object[] {"META-INF/MANIFEST.MF", manifest}, concat(entries,
                "META-INF/INDEX.LIST", "JarIndex-Version: 1.0\r\n"))));
        String expected = "package 2.5 own section\nhandler from the runtime: true\nextra not found\n"
                + "version nine, text eleven\nmanifest " + manifest.length() + " bytes, 1 found, 2.5\n";
        for (String mode : new String[] {"load", "loadLazily", "load streamed"}) {
            if (mode.equals("load streamed")) {
                jar = streamed;
            }
            Fixtures.Run run = Fixtures.harness(work, mode.split(" ")[0], jar.toString());
            // Only the class the VM refuses is reported (its empty line on System.out), and only
            // where every class is defined at start.
            boolean eager = !mode.equals("loadLazily");
            assertTrue(run.out().startsWith((eager ? "\n" : "") + "main: app.Main (context loader)\n"), mode + ": " + run);
            assertTrue(run.out().endsWith(expected), mode + ": " + run);
            assertEquals(eager ? "NoClassDefFoundError: Broken\n" : "", run.err(), mode + ": " + run);
        }
    }

    /**
     * The manifest's Class-Path, relative to the executable's folder: searched after the archive,
     * missing entries skipped, and a jar in a folder that others can write passed over.
     */
    @Test
    void classPathJarsComeAfterTheArchiveAndOnlyFromSafeFolders() throws Exception {
        Map<String, byte[]> c = Fixtures.compile(work.resolve("cp"), 8,
            "lib/Helper", "package lib; public class Helper { public static String say() { return \"from the lib jar\"; } }",
            "app/Shadow", "package app; public class Shadow { public static String who() { return \"the archive's\"; } }",
            "app/Main", """
                package app;
                public class Main {
                    public static void main(String[] a) throws Exception {
                        System.out.println("shadow: " + Shadow.who());
                        try {
                            System.out.println("helper: " + Class.forName("lib.Helper").getMethod("say").invoke(null));
                        } catch (ClassNotFoundException e) {
                            System.out.println("helper: not found");
                        }
                        java.net.URL url = Main.class.getResource("/lib.txt");
                        System.out.println("resource: " + (url == null ? "none" : url.getProtocol()));
                    }
                }""");
        Path dir = Files.createDirectories(work.resolve("cpapp"));
        Path lib = Files.createDirectories(dir.resolve("lib"));
        Files.write(lib.resolve("lib.jar"), zip(false, "lib/Helper.class", c.get("lib/Helper.class"),
                "app/Shadow.class", "not a class: the archive's own comes first", "lib.txt", "text"));
        Path jar = dir.resolve("app.jar");
        Files.write(jar, zip(false, "META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: app.Main\r\n"
                + "Class-Path: missing.jar lib/lib.jar\r\n\r\n", "app/Main.class", c.get("app/Main.class"),
                "app/Shadow.class", c.get("app/Shadow.class")));
        List<String> exe = List.of("-Djava.application.path=" + dir, "-Djava.application.name=app");
        for (String mode : new String[] {"load", "loadLazily"}) {
            Fixtures.Run run = Fixtures.harness(work, exe, mode, jar.toString());
            assertTrue(run.out().endsWith("shadow: the archive's\nhelper: from the lib jar\nresource: jar\n"),
                    mode + ": " + run);
            assertEquals("", run.err(), mode + ": " + run);
        }
        Files.setPosixFilePermissions(lib, java.nio.file.attribute.PosixFilePermissions.fromString("rwxrwxrwx"));
        try {
            Fixtures.Run run = Fixtures.harness(work, exe, "load", jar.toString());
            assertTrue(run.out().endsWith("shadow: the archive's\nhelper: not found\nresource: none\n"), run::toString);
            assertEquals("Class-Path entry passed over, open to other users: " + lib + " is writable by others\n",
                    run.err(), run::toString);
        } finally {
            Files.setPosixFilePermissions(lib, java.nio.file.attribute.PosixFilePermissions.fromString("rwxr-xr-x"));
        }
        // The rule is FileLogStream's: packed without that class, the launch takes no such jar.
        Path hookless = Files.createDirectories(work.resolve("hookless"));
        try (var hosted = Files.list(Path.of(Fixtures.RUNTIME_CLASSES))) {
            for (Path f : (Iterable<Path>) hosted::iterator) {
                if (f.toString().endsWith(".class") && !f.endsWith("FileLogStream.class")) {
                    Files.copy(f, hookless.resolve(f.getFileName()));
                }
            }
        }
        Fixtures.Run run = Fixtures.harnessOver(hookless.toString(), work, Map.of(), exe, "load", jar.toString());
        assertTrue(run.out().endsWith("shadow: the archive's\nhelper: not found\nresource: none\n"), run::toString);
        assertEquals("Class-Path entry passed over, open to other users: the check is missing\n", run.err(),
                run::toString);
    }

    /** Classes and interfaces R0 to R(count-1), each extending or implementing earlier ones. */
    private static Map<String, byte[]> randomHierarchy(Path dir, Random random, int count) throws Exception {
        String[] sources = new String[2 * count];
        boolean[] isInterface = new boolean[count];
        for (int i = 0; i < count; i++) {
            isInterface[i] = random.nextInt(3) == 0;
            StringBuilder src = new StringBuilder("public " + (isInterface[i] ? "interface" : "class") + " R" + i);
            List<String> interfaces = new java.util.ArrayList<>();
            if (!isInterface[i] && i > 0 && random.nextInt(4) != 0) {
                int s2 = random.nextInt(i);
                if (!isInterface[s2]) {
                    src.append(" extends R").append(s2);
                }
            }
            for (int k = 0; k < 2 && i > 0; k++) {
                int s2 = random.nextInt(i);
                if (isInterface[s2] && !interfaces.contains("R" + s2)) {
                    interfaces.add("R" + s2);
                }
            }
            if (!interfaces.isEmpty()) {
                src.append(isInterface[i] ? " extends " : " implements ").append(String.join(", ", interfaces));
            }
            src.append(" { public static void main(String[] a) { } }");
            sources[2 * i] = "R" + i;
            sources[2 * i + 1] = src.toString();
        }
        return Fixtures.compile(dir, 8, sources);
    }

    @Test
    void lazyDefinesTheSameClassesAndReportsTheSameMissingClass() throws Exception {
        // Archive order, worst order, deep chains, missing supertypes and main classes, and random
        // archives with classes left out: the same main class or exception, the same classes.
        List<Fixtures.Jar> jars = new java.util.ArrayList<>();
        List<String> fixtureNames = new java.util.ArrayList<>();
        for (String entry : classes.keySet()) {
            fixtureNames.add(entry.substring(0, entry.length() - 6).replace('/', '.'));
        }
        String[] up = chainUp();
        List<String> down = new java.util.ArrayList<>(List.of(up));
        java.util.Collections.reverse(down);
        String[][] orders = {
            {"App", "Sub", "Base", "Square", "Shape", "p.q.Deep", String.join(" ", down)},
            {"Base", "Sub", "Shape", "Square", String.join(" ", up), "p.q.Deep", "App"},
            {"Stranded", "Mid"},
            {"Upper", "Top", "Mid"},
        };
        String[] mains = {"App", "App", "Stranded", "Absent"};
        for (int i = 0; i < orders.length; i++) {
            jars.add(new Fixtures.Jar().mainClass(mains[i]).classes(classes, String.join(" ", orders[i]).split(" ")));
        }
        jars.add(new Fixtures.Jar().classes(classes, "Upper"));
        jars.add(new Fixtures.Jar().mainClass(null).classes(classes, "Upper"));
        Random random = new Random(20261219);
        int count = 40;
        Map<String, byte[]> hierarchy = randomHierarchy(work.resolve("lazy-random"), random, count);
        List<String> randomNames = new java.util.ArrayList<>();
        for (int i = 0; i < count; i++) {
            randomNames.add("R" + i);
        }
        for (int round = 0; round < 6; round++) {
            List<String> order = new java.util.ArrayList<>(randomNames);
            java.util.Collections.shuffle(order, random);
            order = order.subList(0, count - random.nextInt(6));
            jars.add(new Fixtures.Jar().mainClass("R" + random.nextInt(count)).classes(hierarchy, order.toArray(new String[0])));
        }
        for (int i = 0; i < jars.size(); i++) {
            String jar = jars.get(i).write(work.resolve("lazy" + i + ".jar")).toString();
            List<String> names = i < orders.length + 2 ? fixtureNames : randomNames;
            String[] outcomes = new String[2];
            for (int mode = 0; mode < 2; mode++) {
                List<String> args = new java.util.ArrayList<>(List.of("defines", mode == 0 ? "eager" : "lazy", jar));
                args.addAll(names);
                Fixtures.Run run = Fixtures.harness(work, args.toArray(new String[0]));
                assertEquals("", run.err(), run::toString);
                outcomes[mode] = run.out();
            }
            assertEquals(outcomes[0], outcomes[1], "archive " + i);
        }
    }

    @Test
    void lazyServesTheSameResources() throws Exception {
        Fixtures.Jar jar = new Fixtures.Jar().mainClass("Resources").classes(classes, "Resources")
                .add("Upper.CLASS", classes.get("Upper.class"))
                .add("text/", new byte[0])
                .add("text/hello.txt", "hello, archive")
                .add("img/dot.png", new byte[] {1})
                .add("big.bin", new byte[70_000]);
        Path file = jar.write(work.resolve("lazy-resources.jar"));
        Fixtures.Run eager = Fixtures.harness(work, "load", file.toString());
        Fixtures.Run lazy = Fixtures.harness(work, "loadLazily", file.toString());
        // The icon line differs from the other test: one byte is no image (width -1).
        assertTrue(eager.out().contains("streams: hello, archive | hello, archive\n"), eager::toString);
        // Lazily, no resource is read before the application asks for it.
        assertEquals(eager.out().replaceAll("resource: [^\n]*\n", ""), lazy.out(), lazy::toString);
    }

    @Test
    void sameOutcomeAsEveryAttemptMade() throws Exception {
        // Random hierarchies of classes and interfaces, some supertypes left out of the archive,
        // entries shuffled: Loader leaves out attempts that must fail, the plain passes do not.
        Random random = new Random(20261218);
        int count = 60;
        Map<String, byte[]> random60 = randomHierarchy(work.resolve("random"), random, count);
        String[] names = new String[count];
        for (int i = 0; i < count; i++) {
            names[i] = "R" + i;
        }
        for (int round = 0; round < 12; round++) {
            List<String> order = new java.util.ArrayList<>(List.of(names));
            java.util.Collections.shuffle(order, random);
            order = order.subList(0, count - random.nextInt(6)); // the rest are missing
            Fixtures.Jar jar = new Fixtures.Jar().mainClass("R" + random.nextInt(count))
                    .classes(random60, order.toArray(new String[0]));
            List<String> args = new java.util.ArrayList<>(List.of("compare", jar.write(work.resolve("random" + round + ".jar")).toString()));
            args.addAll(List.of(names));
            Fixtures.Run run = Fixtures.harness(work, args.toArray(new String[0]));
            String[] halves = run.out().split("loader:\n", 2);
            assertEquals(2, halves.length, run::toString);
            assertEquals(halves[0].replaceFirst("^plain:\n", ""), halves[1], "round " + round + "\n" + run);
        }
    }

    @Test
    void keepsEveryOtherEntryInMemory() throws Exception {
        BufferedImage image = new BufferedImage(3, 2, BufferedImage.TYPE_INT_RGB);
        ByteArrayOutputStream png = new ByteArrayOutputStream();
        ImageIO.write(image, "png", png);
        byte[] big = new byte[100_000];
        Random random = new Random(7);
        for (int i = 0; i < big.length; i++) {
            big[i] = (byte) ('a' + random.nextInt(4)); // compresses well: many deflate blocks
        }
        Fixtures.Jar jar = new Fixtures.Jar().mainClass("Resources").classes(classes, "Resources")
                .add("Upper.CLASS", classes.get("Upper.class"))
                .add("text/", new byte[0])
                .add("text/hello.txt", "hello, archive")
                .add("/rooted.txt", "rooted")
                .add("img/dot.png", png.toByteArray())
                .add("big.bin", big);
        Fixtures.Run run = load(jar, "resources.jar");
        assertEquals("""
                main: Resources (context loader)
                resource: /big.bin 100000
                resource: /img/dot.png %d
                resource: /rooted.txt 6
                resource: /text/ 0
                resource: /text/hello.txt 14
                streams: hello, archive | hello, archive
                url: file:///text/hello.txt file /text/hello.txt reads hello, archive
                big: 100000
                icon: 3
                upper: upper
                other: jrt
                """.formatted(png.size()), run.out(), run::toString);
    }

    @Test
    void archiveURLsAndTheLogNeedNoPermissionOfTheApplication() throws Exception {
        assumeTrue(Runtime.version().feature() < 24, "runtimes from 24 on have no security manager");
        // The hosted and test classes may do anything, the archive's classes nothing.
        Path policy = work.resolve("hosted.policy");
        Files.writeString(policy, "grant codeBase \"file:" + Fixtures.RUNTIME_CLASSES + "/\" { permission java.security.AllPermission; };\n"
                + "grant codeBase \"file:" + Fixtures.TEST_CLASSES + "/\" { permission java.security.AllPermission; };\n");
        Fixtures.Jar jar = new Fixtures.Jar().mainClass("UrlReader").classes(classes, "UrlReader")
                .add("text/hello.txt", "hello, archive");
        Path exe = work.resolve("guarded");
        Fixtures.Run run = Fixtures.harness(work, List.of("-Djava.security.manager",
                "-Djava.security.policy==" + policy, "-Dharness.log=" + exe), "load",
                jar.write(work.resolve("policy.jar")).toString());
        assertEquals("main: UrlReader (context loader)\nresource: /text/hello.txt 14\n", run.out(), run::toString);
        // The log is opened by the application's first print, although it may not write files.
        assertEquals("file:///text/hello.txt hello, archive\n", Files.readString(work.resolve("guarded.log")), run::toString);
    }

    @Test
    void reportsClassesThatCannotBeDefinedAndStillStarts() throws Exception {
        Fixtures.Jar jar = new Fixtures.Jar().mainClass("Upper").classes(classes, "Top", "Upper", "Mid");
        Fixtures.Run run = load(jar, "stranded.jar");
        assertEquals("NoClassDefFoundError: Top\nNoClassDefFoundError: Mid\n", run.err(), run::toString);
        assertTrue(run.out().startsWith("\tTop depends on Mid\n\tMid depends on Gone\n\n\tMid depends on Gone\n\n"
                + "main: Upper (context loader)\n"), run::toString);
    }

    @Test
    void classesThatNameEachOtherAsSuperclassEndTheChain() throws Exception {
        // Two compilations give class files that extend each other, which javac refuses.
        byte[] ping = Fixtures.compile(work.resolve("cycle1"), 8, "Ping", "public class Ping extends Pong { }",
                "Pong", "public class Pong { }").get("Ping.class");
        byte[] pong = Fixtures.compile(work.resolve("cycle2"), 8, "Pong", "public class Pong extends Ping { }",
                "Ping", "public class Ping { public static void main(String[] a) { } }").get("Pong.class");
        Fixtures.Jar jar = new Fixtures.Jar().mainClass("Ping").add("Ping.class", ping).add("Pong.class", pong);
        Fixtures.Run run = load(jar, "cycle.jar");
        assertEquals("NoClassDefFoundError: Ping\nNoClassDefFoundError: Pong\n", run.err(), run::toString);
        assertEquals("\tPing depends on Pong\n\tPong depends on Ping\n\n\tPong depends on Ping\n\tPing depends on Pong\n\n"
                + "thrown: java.lang.ClassNotFoundException: Pong\n", run.out(), run::toString);
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = ';', value = {
        "missing class behind another;  Stranded;  Stranded Mid;  java.lang.ClassNotFoundException: Gone",
        "main class not in the archive; Absent;    Upper;         java.lang.ClassNotFoundException: Absent",
        "no manifest;                   ;          Upper;         java.lang.ClassNotFoundException: no manifest in the archive",
        "manifest without Main-Class;   NONE;      Upper;         java.lang.ClassNotFoundException: no Main-Class in the archive's manifest"})
    void mainClassFailures(String label, String main, String order, String thrown) throws Exception {
        Fixtures.Jar jar = new Fixtures.Jar();
        if (main != null) {
            jar.mainClass(main.equals("NONE") ? null : main);
        }
        jar.classes(classes, order.split(" "));
        Fixtures.Run run = load(jar, label.replace(' ', '-') + ".jar");
        assertTrue(run.out().strip().endsWith("thrown: " + thrown), run::toString);
    }

    @Test
    void archivesThatAreNoJarSaySo() throws Exception {
        Object[][] cases = {
            {"empty", new byte[0], "the archive is not a JAR"},
            {"text", "just some text".getBytes(java.nio.charset.StandardCharsets.US_ASCII), "the archive is not a JAR"},
            {"empty-zip", new Fixtures.Jar().bytes(), "no manifest in the archive"},
        };
        for (Object[] c : cases) {
            Path file = Files.write(work.resolve(c[0] + ".bin"), (byte[]) c[1]);
            Fixtures.Run run = Fixtures.harness(work, "load", file.toString());
            assertEquals("thrown: java.lang.ClassNotFoundException: " + c[2] + "\n", run.out(), run::toString);
        }
    }

    /**
     * The eager reading through the central directory: for a plain archive exactly what the stream
     * reading gives (classes in order, bytes, resources, manifest); any other layout is left to
     * the stream reading, with nothing taken.
     */
    @Test
    void directoryReadingGivesWhatTheStreamGivesOrLeavesTheArchiveAlone() throws Exception {
        String manifest = "Manifest-Version: 1.0\r\nMain-Class: App\r\n\r\n";
        byte[] base = new Fixtures.Jar().mainClass("App").classes(classes, "App", "Sub", "Base")
                .add("text/hello.txt", "hello").add("/rooted.txt", "rooted").add("dir/", new byte[0]).bytes();
        Path tree = Files.createDirectories(work.resolve("tree/text"));
        for (String name : new String[] {"App", "Sub", "Base"}) {
            Files.write(tree.getParent().resolve(name + ".class"), classes.get(name + ".class"));
        }
        Files.writeString(tree.resolve("hello.txt"), "hello");
        Path toolJar = work.resolve("tool.jar");
        int rc = java.util.spi.ToolProvider.findFirst("jar").orElseThrow().run(System.out, System.err,
                "--create", "--file", toolJar.toString(), "--main-class", "App", "-C", tree.getParent().toString(), ".");
        assertEquals(0, rc);
        int directory = (int) le32(base, base.length - 22 + 16);
        byte[] gap = new byte[base.length + 5];
        System.arraycopy(base, 0, gap, 0, directory);
        System.arraycopy(base, directory, gap, directory + 5, base.length - directory);
        putLe32(gap, gap.length - 22 + 16, directory + 5);
        byte[] renamed = base.clone();
        int second = directory + 46 + le16(base, directory + 28) + le16(base, directory + 30) + le16(base, directory + 32);
        renamed[second + 46] ^= 0x20; // the directory's name of the second entry only
        byte[] damaged = base.clone();
        int local = (int) le32(base, second + 42);
        damaged[local + 30 + le16(base, local + 26) + le16(base, local + 28) + 20] ^= 0x55;
        byte[] storedWrong = zip(true, "META-INF/MANIFEST.MF", manifest, "a.txt", "marker");
        storedWrong[new String(storedWrong, StandardCharsets.ISO_8859_1).indexOf("marker")] ^= 1;
        byte[] farExtra = zip(false, "META-INF/MANIFEST.MF", manifest);
        farExtra[28] = (byte) 0xff; // the local header's extra field runs past the archive
        farExtra[29] = (byte) 0xff;
        byte[] oversize = base.clone();
        oversize[directory + 27] = 0x7f; // a size no deflated entry of its length can give
        byte[] prefixed = new byte[base.length + 7];
        System.arraycopy(base, 0, prefixed, 7, base.length);

        Object[][] cases = {
            {"deflated with data descriptors", base, true},
            {"made by the jar tool", Files.readAllBytes(toolJar), true},
            {"stored", zip(true, "META-INF/MANIFEST.MF", manifest, "App.class", classes.get("App.class"), "a.txt", "a"), true},
            {"directory entry first", zip(false, "META-INF/", "", "META-INF/MANIFEST.MF", manifest, "App.class",
                    classes.get("App.class")), true},
            {"manifest after a class", zip(false, "App.class", classes.get("App.class"), "META-INF/MANIFEST.MF", manifest), true},
            {"manifest after folders and a resource", zip(false, "META-INF/", "", "a/", "", "a/b.txt", "b",
                    "meta-inf/manifest.mf", manifest, "App.class", classes.get("App.class")), true},
            {"no manifest", zip(false, "App.class", classes.get("App.class")), false},
            {"signature file", zip(false, "META-INF/MANIFEST.MF", manifest, "META-INF/APP.SF", "x", "App.class",
                    classes.get("App.class")), false},
            {"signature block below META-INF", zip(false, "META-INF/MANIFEST.MF", manifest, "/META-INF/keys/APP.RSA", "x",
                    "App.class", classes.get("App.class")), false},
            {"index", zip(false, "META-INF/MANIFEST.MF", manifest, "META-INF/INDEX.LIST", "x"), false},
            {"name beyond ASCII", zip(false, "META-INF/MANIFEST.MF", manifest, "text/gr\u00fc\u00dfe.txt", "x"), false},
            {"bytes before the first entry", prefixed, false},
            {"bytes before the directory", gap, false},
            {"directory name unlike the local one", renamed, false},
            {"damaged entry", damaged, false},
            {"stored bytes unlike their CRC", storedWrong, false},
            {"extra field beyond the archive", farExtra, false},
            {"size beyond what its deflated bytes give", oversize, false},
        };
        for (Object[] c : cases) {
            byte[] jar = (byte[]) c[1];
            ArrayList<String> names = new ArrayList<>();
            ArrayList<byte[]> bytes = new ArrayList<>();
            Map<String, byte[]> table = new HashMap<>();
            Manifest read = Loader.readPlain(jar, names, bytes, table);
            if (!(Boolean) c[2]) {
                assertNull(read, (String) c[0]);
                assertTrue(names.isEmpty() && bytes.isEmpty() && table.isEmpty(), (String) c[0]);
                continue;
            }
            assertNotNull(read, (String) c[0]);
            ArrayList<String> streamNames = new ArrayList<>();
            ArrayList<byte[]> streamBytes = new ArrayList<>();
            Map<String, byte[]> streamTable = new HashMap<>();
            assertEquals(Loader.readStream(jar, streamNames, streamBytes, streamTable), read, (String) c[0]);
            assertEquals("App", read.getMainAttributes().getValue("Main-Class"), (String) c[0]);
            assertTrue(names.contains("App"), (String) c[0]);
            assertEquals(streamNames, names, (String) c[0]);
            for (int i = 0; i < names.size(); i++) {
                assertArrayEquals(streamBytes.get(i), bytes.get(i), c[0] + ": " + names.get(i));
            }
            assertEquals(streamTable.keySet(), table.keySet(), (String) c[0]);
            for (String key : table.keySet()) {
                assertArrayEquals(streamTable.get(key), table.get(key), c[0] + ": " + key);
            }
        }
    }

    /** A zip of name and content (String or byte[]) pairs in this order, stored or deflated. */
    private static Object[] concat(Object[] first, Object... more) {
        Object[] all = Arrays.copyOf(first, first.length + more.length);
        System.arraycopy(more, 0, all, first.length, more.length);
        return all;
    }

    private static byte[] zip(boolean stored, Object... entries) throws Exception {
        ByteArrayOutputStream buffer = new ByteArrayOutputStream();
        try (ZipOutputStream out = new ZipOutputStream(buffer)) {
            for (int i = 0; i < entries.length; i += 2) {
                byte[] data = entries[i + 1] instanceof String text ? text.getBytes(StandardCharsets.UTF_8)
                        : (byte[]) entries[i + 1];
                ZipEntry e = new ZipEntry((String) entries[i]);
                if (stored) {
                    CRC32 crc = new CRC32();
                    crc.update(data);
                    e.setMethod(ZipEntry.STORED);
                    e.setSize(data.length);
                    e.setCrc(crc.getValue());
                }
                out.putNextEntry(e);
                out.write(data);
                out.closeEntry();
            }
        }
        return buffer.toByteArray();
    }

    private static int le16(byte[] b, int p) {
        return (b[p] & 0xff) | (b[p + 1] & 0xff) << 8;
    }

    private static long le32(byte[] b, int p) {
        return (le16(b, p) | (long) le16(b, p + 2) << 16) & 0xffffffffL;
    }

    private static void putLe32(byte[] b, int p, long v) {
        for (int i = 0; i < 4; i++) {
            b[p + i] = (byte) (v >>> (8 * i));
        }
    }

    @Test
    void namesTheClassTooNewForTheRuntime() throws Exception {
        byte[] future = classes.get("Upper.class").clone();
        future[6] = 0;
        future[7] = 99; // class-file major version 99
        Fixtures.Jar jar = new Fixtures.Jar().mainClass("Base").classes(classes, "Base").add("Upper.class", future)
                .classes(classes, "Sub");
        Fixtures.Run run = load(jar, "future.jar");
        assertEquals("thrown: java.lang.UnsupportedClassVersionError: Upper, " + System.getProperty("java.vm.name")
                + " " + System.getProperty("java.vm.version") + ")\n", run.out(), run::toString);
    }

    // "1.x" texts: their first three digits. The modern numbering (9 and later): its first number
    // times 100, later than every 1.x runtime (the uncaught-exception hook is installed above 149).
    @ParameterizedTest(name = "{0} -> {1}")
    @CsvSource({"1.5.0_11-b03, 150", "1.4.2_13-b06, 142", "1.8.0_392-b08, 180", "1.2, 0",
        "9, 900", "9.0.4+11, 900", "10.0.2+13, 1000", "11.0.22+7, 1100", "12, 1200",
        "17.0.15+6-Debian-1deb12u1, 1700", "21-ea+3, 2100", "25+36-LTS, 2500", "no digits, 0"})
    void runtimeVersionOfEveryNumbering(String text, int expected) {
        String saved = System.getProperty("java.runtime.version");
        try {
            System.setProperty("java.runtime.version", text);
            assertEquals(expected, Loader.getRuntimeVersion());
            System.clearProperty("java.runtime.version");
            assertEquals(0, Loader.getRuntimeVersion());
        } finally {
            System.setProperty("java.runtime.version", saved);
        }
    }
}

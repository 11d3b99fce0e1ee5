import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The packed launcher on the installed runtimes: archives of ours and one that this project did
 * not write, run from memory with the hosted classes. Boxes appear as "TITLE: TEXT" on standard
 * error, since the runs have no display.
 */
class LaunchE2eTest {
    static final String LOAD_FAILED = "メインクラスのロードに失敗しました。\r\n\r\n";

    @TempDir
    static Path work;
    static Map<String, byte[]> classes;
    static byte[] png;

    /** The runtimes to run on; one that is not installed is skipped with its path named. */
    static Stream<String> runtimes() {
        return Stream.of(System.getProperty("java17.home", "/usr/lib/jvm/java-17-openjdk-amd64"),
                System.getProperty("java25.home", "/usr/lib/jvm/temurin-25-jdk-amd64"));
    }

    @BeforeAll
    static void compileApplications() throws Exception {
        BufferedImage image = new BufferedImage(5, 3, BufferedImage.TYPE_INT_ARGB);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ImageIO.write(image, "png", out);
        png = out.toByteArray();
        classes = Fixtures.compileWith(work.resolve("apps"), 8, Fixtures.RUNTIME_CLASSES,
            "Base", "public class Base { public String who() { return \"base\"; } }",
            "Sub", "public class Sub extends Base { public String who() { return \"sub of \" + super.who(); } }",
            "Leaf", "public class Leaf extends Sub { public String who() { return \"leaf of \" + super.who(); } }",
            "Demo", """
                public class Demo {
                    public static void main(String[] args) {
                        System.out.println(new Leaf().who() + ", " + args.length + " arguments");
                        for (String a : args) System.out.println("[" + a + "]");
                        System.err.println("to err");
                    }
                }""",
            "Quiet", "public class Quiet { public static void main(String[] args) { } }",
            "Images", """
                import java.io.*;
                import java.net.URL;
                import javax.swing.ImageIcon;
                public class Images {
                    public static void main(String[] args) throws Exception {
                        URL url = Images.class.getResource("/img/box.png");
                        System.out.println(url + " " + new ImageIcon(url).getIconWidth() + "x" + new ImageIcon(url).getIconHeight());
                        System.out.println("toolkit " + new ImageIcon(new Toolkit().getImage(url)).getIconWidth());
                        URL old = new URL("file:///img/box.png"); // the form of earlier launchers
                        System.out.println("old form " + new ImageIcon(new Toolkit().getImage(old)).getIconWidth());
                        URL again = new URL(url.toString());
                        System.out.println("round trip " + new ImageIcon(again).getIconWidth());
                        new Toolkit().getImage("missing.png");
                        URL disk = new File("disk.png").toURI().toURL();
                        System.out.println("disk " + new ImageIcon(new Toolkit().getImage(disk)).getIconWidth());
                        BufferedReader r = new BufferedReader(new InputStreamReader(
                            Images.class.getResourceAsStream("/notes/read-me.txt"), "UTF-8"));
                        System.out.println(r.readLine());
                    }
                }""",
            "Thrower", "public class Thrower { public static void main(String[] a) throws Exception { throw new java.io.IOException(\"main failed\"); } }",
            "Uncaught", """
                public class Uncaught {
                    public static void main(String[] a) throws Exception {
                        Thread t = new Thread(() -> { throw new IllegalStateException("worker failed"); }, "worker-1");
                        t.start();
                        t.join();
                        Thread.sleep(20000);
                        System.out.println("not reached");
                    }
                }""",
            "Gone", "public class Gone { }",
            "Mid", "public class Mid extends Gone { }",
            "Needy", "public class Needy extends Mid { public static void main(String[] a) { } }",
            "HookedUncaught", """
                import java.nio.file.*;
                public class HookedUncaught {
                    public static void main(String[] a) throws Exception {
                        Path out = Paths.get(System.getProperty("java.application.path"), "flushed.txt");
                        Runtime.getRuntime().addShutdownHook(new Thread(() -> {
                            try {
                                Files.write(out, "the last flush\\n".getBytes("UTF-8"));
                            } catch (Exception e) {
                                throw new RuntimeException(e);
                            }
                        }));
                        Thread t = new Thread(() -> { throw new IllegalStateException("worker failed"); }, "worker-1");
                        t.start();
                        t.join();
                        Thread.sleep(20000);
                    }
                }""",
            "ThrowingHook", """
                public class ThrowingHook {
                    public static void main(String[] a) {
                        Runtime.getRuntime().addShutdownHook(new Thread(() -> {
                            throw new IllegalStateException("hook failed");
                        }));
                    }
                }""",
            "Greeter", "public interface Greeter { String greet(); }",
            "Hello", "public class Hello implements Greeter { public String greet() { return \"hello from the archive\"; } }",
            "Services", """
                import java.util.*;
                public class Services {
                    public static void main(String[] a) throws Exception {
                        for (Greeter g : ServiceLoader.load(Greeter.class)) System.out.println(g.greet());
                        ClassLoader cl = Services.class.getClassLoader();
                        System.out.println(Collections.list(cl.getResources("META-INF/services/Greeter")).size() + " "
                            + Collections.list(cl.getResources("no/such/entry")).size());
                    }
                }""",
            "Served", """
                import java.util.ServiceLoader;
                import java.util.concurrent.*;
                public class Served {
                    static final CountDownLatch forwarded = new CountDownLatch(1);
                    public static void main(String[] args) throws Exception {
                        ClassLoader context = Thread.currentThread().getContextClassLoader();
                        StringBuilder greetings = new StringBuilder();
                        for (Greeter g : ServiceLoader.load(Greeter.class)) greetings.append(", ").append(g.greet());
                        System.out.println("main " + args.length + (context == Served.class.getClassLoader()
                            ? " with the archive's loader" : " with " + context) + greetings);
                        if (args.length == 1 && args[0].equals("first")) {
                            // The first start stays up until a forwarded call came (hang guard 60 s).
                            new Thread(() -> {
                                try { forwarded.await(60, TimeUnit.SECONDS); } catch (InterruptedException e) { }
                            }).start();
                        } else {
                            forwarded.countDown();
                        }
                    }
                }""",
            "Exiter", """
                public class Exiter {
                    public static void main(String[] args) {
                        System.out.println(new Leaf().who());
                        if (args.length > 0) System.exit(Integer.parseInt(args[0]));
                    }
                }""");
    }

    private static Path jdk(String home) {
        Path path = Path.of(home);
        assumeTrue(Files.isExecutable(path.resolve("bin/java")), "no runtime at " + home + ": skipped");
        return path;
    }

    /**
     * Packs the launcher with JAR and the four hosted classes into DIR/NAME, with EXTRA packer
     * arguments (texts such as VMARGS and EXTFLAGS).
     */
    private static Path pack(Path dir, String name, Fixtures.Jar jar, String... extra) throws Exception {
        Files.createDirectories(dir);
        return pack(dir, name, jar.write(dir.resolve(name + ".jar.in")), extra);
    }

    private static Path pack(Path dir, String name, Path jarFile, String... extra) throws Exception {
        Files.createDirectories(dir);
        Path exe = dir.resolve(name);
        List<String> cmd = new ArrayList<>(List.of(System.getProperty("kestrel.pack"),
                System.getProperty("kestrel.stub"), exe.toString(), "--file", "JAR", jarFile.toString()));
        cmd.addAll(List.of(extra));
        // Some archives here are made to fail at start: the launcher's report is under test.
        cmd.add("--allow-incomplete");
        String[][] hosted = {{"LOADER", "Loader"}, {"TOOLKIT", "Toolkit"}, {"FILELOG", "FileLogStream"},
            {"HANDLER", "UncaughtHandler"}};
        for (String[] h : hosted) {
            cmd.addAll(List.of("--file", h[0], Fixtures.RUNTIME_CLASSES + "/" + h[1] + ".class"));
        }
        cmd.addAll(List.of(extra));
        Fixtures.Run run = Fixtures.run(dir, cmd, Map.of());
        assertEquals(0, run.exit(), run::toString);
        return exe;
    }

    private static Fixtures.Run launch(Path jdk, Path exe, String... args) throws Exception {
        List<String> cmd = new ArrayList<>();
        cmd.add(exe.toString());
        cmd.addAll(List.of(args));
        return launchWith(jdk, exe.getParent(), cmd);
    }

    /** Runs CMD in DIR on the runtime at JDK, without a display. */
    private static Fixtures.Run launchWith(Path jdk, Path dir, List<String> cmd) throws Exception {
        return launchWith(jdk, dir, cmd, Map.of());
    }

    private static Fixtures.Run launchWith(Path jdk, Path dir, List<String> cmd, Map<String, String> more)
            throws Exception {
        Map<String, String> env = new HashMap<>(more);
        env.put("JAVA_HOME", jdk.toString());
        env.put("LC_ALL", "C.UTF-8");
        return Fixtures.run(dir, cmd, env);
    }

    /** Quiet.class marked with a class-file version no runtime here knows (99). */
    private static byte[] futureQuiet() {
        byte[] future = classes.get("Quiet.class").clone();
        future[6] = 0;
        future[7] = 99;
        return future;
    }

    private static Path dir(Path jdk, String name) {
        return work.resolve(jdk.getFileName().toString()).resolve(name);
    }

    private static Fixtures.Jar jar(String main, String... classNames) {
        return new Fixtures.Jar().mainClass(main).classes(classes, classNames);
    }

    @ParameterizedTest
    @MethodSource("runtimes")
    void runsTheArchiveFromMemoryWithItsArguments(String home) throws Exception {
        Path jdk = jdk(home);
        // Sub comes before its superclass, Leaf after its own.
        Path exe = pack(dir(jdk, "demo"), "demo", jar("Demo", "Sub", "Demo", "Base", "Leaf"));
        Fixtures.Run run = launch(jdk, exe, "one", "", "two words");
        assertEquals(0, run.exit(), run::toString);
        assertEquals("", run.out() + run.err(), run::toString);
        assertEquals("leaf of sub of base, 3 arguments\n[one]\n[]\n[two words]\nto err\n",
                Files.readString(exe.resolveSibling("demo.log")));

        Fixtures.Run none = launch(jdk, exe);
        assertEquals(0, none.exit(), none::toString);
        assertTrue(Files.readString(exe.resolveSibling("demo.log")).startsWith("leaf of sub of base, 0 arguments\n"));
    }

    @ParameterizedTest
    @MethodSource("runtimes")
    void servesImagesAndTextOfTheArchive(String home) throws Exception {
        Path jdk = jdk(home);
        Path exe = pack(dir(jdk, "images"), "images", jar("Images", "Images")
                .add("img/box.png", png).add("notes/read-me.txt", "text from the archive\n"));
        // An image on disk is no key of the archive's table: the platform toolkit reads the file.
        ImageIO.write(new BufferedImage(7, 7, BufferedImage.TYPE_INT_RGB), "png", exe.resolveSibling("disk.png").toFile());
        String expected = "jar:" + exe.toFile().toURI().toURL() + "!/img/box.png 5x3\ntoolkit 5\nold form 5\n"
                + "round trip 5\nToolkit.getImage(String missing.png)\ndisk 7\ntext from the archive\n";
        Fixtures.Run run = launch(jdk, exe);
        assertEquals(0, run.exit(), run::toString);
        assertEquals(expected, Files.readString(exe.resolveSibling("images.log")));

        Path xvfb = Path.of("/usr/bin/xvfb-run");
        assumeTrue(Files.isExecutable(xvfb), "xvfb-run missing: the run with a display is skipped");
        Files.delete(exe.resolveSibling("images.log"));
        Fixtures.Run shown = launchWith(jdk, exe.getParent(),
                List.of(xvfb.toString(), "-a", "-s", "-screen 0 1024x768x24", exe.toString()));
        assertEquals(0, shown.exit(), shown::toString);
        assertEquals(expected, Files.readString(exe.resolveSibling("images.log")));
    }

    @ParameterizedTest
    @MethodSource("runtimes")
    void exceptionsOfTheApplication(String home) throws Exception {
        Path jdk = jdk(home);
        Path thrower = pack(dir(jdk, "thrower"), "thrower", jar("Thrower", "Thrower"));
        Fixtures.Run run = launch(jdk, thrower);
        assertEquals(255, run.exit(), run::toString);
        assertTrue(run.err().endsWith("thrower: java.io.IOException: main failed\n"), run::toString);
        assertTrue(Files.readString(thrower.resolveSibling("thrower.log"))
                .startsWith("java.io.IOException: main failed\n\tat Thrower.main("));

        Path uncaught = pack(dir(jdk, "uncaught"), "uncaught", jar("Uncaught", "Uncaught"));
        run = launch(jdk, uncaught);
        assertEquals(255, run.exit(), run::toString); // a failure, as for an exception out of main
        assertEquals("uncaught: java.lang.IllegalStateException: worker failed\n", run.err(), run::toString);
        String log = Files.readString(uncaught.resolveSibling("uncaught.log"));
        assertTrue(log.startsWith("Exception in thread \"worker-1\" java.lang.IllegalStateException: worker failed\n"
                + "\tat Uncaught.lambda$main$0("), log);
        assertFalse(log.contains("not reached"), log);
    }

    @ParameterizedTest
    @MethodSource("runtimes")
    void archivesThatCannotStart(String home) throws Exception {
        Path jdk = jdk(home);
        String vm = vmProperty(jdk, "java.vm.name") + " " + vmProperty(jdk, "java.vm.version");
        byte[] future = futureQuiet();
        Object[][] cases = {
            {"needy", jar("Needy", "Needy", "Mid"), "java.lang.ClassNotFoundException: Gone"},
            {"future", new Fixtures.Jar().mainClass("Quiet").add("Quiet.class", future),
                "java.lang.UnsupportedClassVersionError: Quiet, " + vm + ")"},
            {"nomanifest", new Fixtures.Jar().classes(classes, "Quiet"),
                "java.lang.ClassNotFoundException: no manifest in the archive"},
            {"nomain", new Fixtures.Jar().mainClass(null).classes(classes, "Quiet"),
                "java.lang.ClassNotFoundException: no Main-Class in the archive's manifest"},
            {"notajar", null, "java.lang.ClassNotFoundException: the archive is not a JAR"},
        };
        for (Object[] c : cases) {
            String name = (String) c[0];
            Path exe = c[1] != null ? pack(dir(jdk, name), name, (Fixtures.Jar) c[1])
                    : pack(dir(jdk, name), name, Files.writeString(
                            Files.createDirectories(dir(jdk, name)).resolve("notes.txt"), "no zip at all\n"));
            Fixtures.Run run = launch(jdk, exe);
            assertEquals(248, run.exit(), run::toString);
            assertTrue(run.err().endsWith(name + ": " + LOAD_FAILED + c[2] + "\n"), run::toString);
        }
        // The report of the classes that could not be defined is in the log.
        assertTrue(Files.readString(dir(jdk, "needy").resolve("needy.log"))
                .startsWith("NoClassDefFoundError: Needy\n\tNeedy depends on Mid\n\tMid depends on Gone\n\n"));
    }

    @ParameterizedTest
    @MethodSource("runtimes")
    void anUncaughtExceptionEndsThroughTheVmSoShutdownHooksRun(String home) throws Exception {
        Path jdk = jdk(home);
        Path exe = pack(dir(jdk, "hooked"), "hooked", jar("HookedUncaught", "HookedUncaught"));
        Fixtures.Run run = launch(jdk, exe);
        assertEquals(255, run.exit(), run::toString);
        assertEquals("hooked: java.lang.IllegalStateException: worker failed\n", run.err(), run::toString);
        assertEquals("the last flush\n", Files.readString(exe.resolveSibling("flushed.txt")));

        // Thrown by a shutdown hook: the shutdown under way finishes with its own status (exiting
        // again would wait for that very hook for ever).
        Path hook = pack(dir(jdk, "hook"), "throwinghook", jar("ThrowingHook", "ThrowingHook"));
        run = launch(jdk, hook);
        assertEquals(0, run.exit(), run::toString);
        assertEquals("throwinghook: java.lang.IllegalStateException: hook failed\n", run.err(), run::toString);
    }

    @ParameterizedTest
    @MethodSource("runtimes")
    void aVmThatRefusesToStartIsReportedWithItsWords(String home) throws Exception {
        Path jdk = jdk(home);
        String box = ": JavaVM を作成できませんでした。\r\n\r\n";
        Path heap = pack(dir(jdk, "tinyheap"), "tinyheap", jar("Quiet", "Quiet"), "--text", "VMARGS", "-Xmx1k");
        Fixtures.Run run = launch(jdk, heap);
        assertEquals(255, run.exit(), run::toString);
        assertEquals("tinyheap" + box + "Error occurred during initialization of VM\nToo small maximum heap\n",
                run.err(), run::toString);

        // Refused by the VM's Java code (the boot layer), which writes past the hook.
        Path opens = pack(dir(jdk, "opens"), "opens", jar("Quiet", "Quiet"), "--text", "VMARGS", "--add-opens=x");
        run = launch(jdk, opens);
        assertEquals(255, run.exit(), run::toString);
        assertTrue(run.err().startsWith("opens" + box + "Error occurred during initialization of boot layer\n"),
                run::toString);
        assertEquals("", run.out(), run::toString);

        // A policy file asks for a security manager, which runtimes from 24 on refuse.
        Path sandboxed = pack(dir(jdk, "sandboxed"), "sandboxed", jar("Quiet", "Quiet"));
        Files.writeString(sandboxed.resolveSibling("sandboxed.policy"), "grant { };\n");
        run = launch(jdk, sandboxed);
        if (Runtime.Version.parse(vmProperty(jdk, "java.version")).feature() >= 24) {
            assertEquals(255, run.exit(), run::toString);
            assertTrue(run.err().startsWith("sandboxed" + box + "Error occurred during initialization of VM\n"
                    + "java.lang.Error: A command line option has attempted to allow or enable the Security Manager."),
                    run::toString);
        } else {
            // Started after all: what it said while starting is on standard error.
            assertEquals(0, run.exit(), run::toString);
            assertTrue(run.err().startsWith("WARNING: A command line option has enabled the Security Manager\n"),
                    run::toString);
        }
    }

    @ParameterizedTest
    @MethodSource("runtimes")
    void aLogFileTheVmIsToldToWriteGetsItsLines(String home) throws Exception {
        Path jdk = jdk(home);
        Path dir = dir(jdk, "vmlog");
        Path log = dir.resolve("classes.log");
        Path exe = pack(dir, "vmlog", jar("Quiet", "Quiet"), "--text", "VMARGS", "-Xlog:class+load:file=" + log);
        Fixtures.Run run = launch(jdk, exe);
        assertEquals(0, run.exit(), run::toString);
        assertTrue(Files.readString(log).contains("java.lang.Object source: "), run::toString);
        assertEquals("", run.err(), run::toString);
        assertEquals("", run.out(), run::toString);
    }

    @ParameterizedTest
    @MethodSource("runtimes")
    void serviceLoaderFindsTheProvidersOfTheArchive(String home) throws Exception {
        Path jdk = jdk(home);
        for (String flags : new String[] {"", "LAZY"}) {
            String name = "services" + flags.toLowerCase();
            Path exe = pack(dir(jdk, name), name, jar("Services", "Services", "Greeter", "Hello")
                    .add("META-INF/services/Greeter", "Hello\n"), "--text", "EXTFLAGS", flags);
            Fixtures.Run run = launch(jdk, exe);
            assertEquals(0, run.exit(), run::toString);
            assertEquals("hello from the archive\n1 0\n", Files.readString(exe.resolveSibling(name + ".log")), flags);
        }
    }

    @ParameterizedTest
    @MethodSource("runtimes")
    void debianArchiveFindsItsServiceProviders(String home) throws Exception {
        // The test platform's console lists the test engines that ServiceLoader finds in its archive.
        Path jdk = jdk(home);
        Path jar = Path.of(System.getProperty("junit.jar", "/usr/share/java/junit-platform-console-standalone.jar"));
        assertTrue(Files.exists(jar), "install the packages of scripts/packages.d/base.txt");
        Fixtures.Run direct = Fixtures.run(work, List.of(jdk.resolve("bin/java").toString(), Fixtures.NO_PERF_DATA,
                "-jar", jar.toString(), "--list-engines"), Map.of("LC_ALL", "C.UTF-8"));
        assertEquals(0, direct.exit(), direct::toString);
        assertTrue(direct.out().contains("junit-jupiter"), direct::toString);

        Path exe = pack(dir(jdk, "engines"), "engines", jar);
        Fixtures.Run run = launch(jdk, exe, "--list-engines");
        assertEquals(0, run.exit(), run::toString);
        // Before the list: the report of the archive's classes for later runtimes (META-INF/versions).
        String log = Files.readString(exe.resolveSibling("engines.log"));
        assertTrue(log.endsWith(direct.out()), log);
    }

    /** What -Xcheck:jni reports about the launcher's own calls, in standard error. */
    private static void assertNoJniWarning(Fixtures.Run run) {
        for (String warning : new String[] {"WARNING in native method", "JNI local refs", "without checking exceptions"}) {
            assertFalse(run.err().contains(warning), run::toString);
        }
    }

    @ParameterizedTest
    @MethodSource("runtimes")
    void checkedJniFindsNothingToReport(String home) throws Exception {
        Path jdk = jdk(home);
        Fixtures.Jar served = jar("Served", "Served", "Greeter", "Hello").add("META-INF/services/Greeter", "Hello\n");
        String check = "-Xcheck:jni";

        // A full start, with 3000 arguments.
        Path full = pack(dir(jdk, "checked"), "checked", served, "--text", "VMARGS", check);
        String[] many = new String[3000];
        java.util.Arrays.fill(many, "argument");
        Fixtures.Run run = launch(jdk, full, many);
        assertEquals(0, run.exit(), run::toString);
        assertEquals("", run.err(), run::toString);
        assertEquals("main 3000 with the archive's loader, hello from the archive\n",
                Files.readString(full.resolveSibling("checked.log")));

        // A forwarded start, with as many arguments: the first instance serves it on a thread of
        // its own.
        String name = "served-" + jdk.getFileName() + "-" + ProcessHandle.current().pid();
        Path exe = pack(dir(jdk, "forwarded"), name, served, "--text", "VMARGS", check,
                "--text", "EXTFLAGS", "DDE_CONNECT");
        Path log = exe.resolveSibling(name + ".log");
        ProcessBuilder pb = new ProcessBuilder(exe.toString(), "first").directory(exe.getParent().toFile());
        pb.environment().put("JAVA_HOME", jdk.toString());
        pb.environment().remove("DISPLAY");
        Path err = exe.resolveSibling("first.err");
        pb.redirectErrorStream(false).redirectOutput(exe.resolveSibling("first.out").toFile())
                .redirectError(err.toFile());
        Process first = pb.start();
        try {
            // Ready once its main has run: the server took the name before the VM was created.
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(60);
            while (!(Files.exists(log) && Files.readString(log).startsWith("main 1 "))) {
                assertTrue(first.isAlive() && System.nanoTime() < deadline, "the first instance did not start");
                Thread.sleep(50);
            }
            Fixtures.Run second = launch(jdk, exe, many);
            assertEquals(0, second.exit(), second::toString);
            assertEquals("", second.err(), second::toString);
            assertTrue(first.waitFor(60, TimeUnit.SECONDS), "the first instance did not end");
        } finally {
            first.destroyForcibly();
        }
        Fixtures.Run served1 = new Fixtures.Run(first.exitValue(), "", Files.readString(err));
        assertEquals(0, served1.exit(), served1::toString);
        assertNoJniWarning(served1);
        assertEquals("main 1 with the archive's loader, hello from the archive\n"
                + "main 3000 with the archive's loader, hello from the archive\n", Files.readString(log));
    }

    @ParameterizedTest
    @MethodSource("runtimes")
    void logFileNextToTheExecutable(String home) throws Exception {
        Path jdk = jdk(home);
        Path up = dir(jdk, "logs");
        Path exe = pack(up.resolve("bin"), "APP.EXE", jar("Demo", "Demo", "Leaf", "Sub", "Base"));
        assertEquals(0, launch(jdk, exe).exit());
        assertTrue(Files.exists(up.resolve("bin/APP.log")));

        Files.createDirectories(up.resolve("bin/log"));
        launch(jdk, exe);
        assertTrue(Files.exists(up.resolve("bin/log/APP.log")));
        Files.createDirectories(up.resolve("log"));
        launch(jdk, exe, "beside");
        assertTrue(Files.readString(up.resolve("log/APP.log")).contains("[beside]"));

        // A run that prints nothing leaves the last log as it was.
        Path quiet = pack(up.resolve("q"), "quiet", jar("Quiet", "Quiet"));
        Files.writeString(up.resolve("q/quiet.log"), "earlier\n");
        assertEquals(0, launch(jdk, quiet).exit());
        assertEquals("earlier\n", Files.readString(up.resolve("q/quiet.log")));
    }

    @ParameterizedTest
    @MethodSource("runtimes")
    void debianArchiveLogsWhatItsOwnLauncherPrints(String home) throws Exception {
        Path jdk = jdk(home);
        Path jar = Path.of("/usr/share/java/maven3-artifact.jar");
        assertTrue(Files.exists(jar), "install the packages of scripts/packages.d/runtime.txt");
        String[] args = {"1.0", "1.0.1", "2.0-SNAPSHOT", "1.0-alpha-1", "1.0.0.final"};
        List<String> plain = new ArrayList<>(List.of(jdk.resolve("bin/java").toString(), Fixtures.NO_PERF_DATA, "-jar",
                jar.toString()));
        plain.addAll(List.of(args));
        Fixtures.Run direct = Fixtures.run(work, plain, Map.of("LC_ALL", "C.UTF-8"));
        assertEquals(0, direct.exit(), direct::toString);

        Path exe = pack(dir(jdk, "debian"), "versions", jar);
        Fixtures.Run run = launch(jdk, exe, args);
        assertEquals(0, run.exit(), run::toString);
        assertTrue(direct.out().contains("2.0-SNAPSHOT -> 2-snapshot"), direct::toString);
        assertEquals(direct.out() + direct.err(), Files.readString(exe.resolveSibling("versions.log")));
    }

    @ParameterizedTest
    @MethodSource("runtimes")
    void lazyDefinitionReportsLikeTheEagerPasses(String home) throws Exception {
        Path jdk = jdk(home);
        String vm = vmProperty(jdk, "java.vm.name") + " " + vmProperty(jdk, "java.vm.version");
        byte[] future = futureQuiet();
        Object[][] cases = {
            {"lazy-needy", jar("Needy", "Needy", "Mid"), 248, "java.lang.ClassNotFoundException: Gone"},
            {"lazy-future", new Fixtures.Jar().mainClass("Quiet").add("Quiet.class", future), 248,
                "java.lang.UnsupportedClassVersionError: Quiet, " + vm + ")"},
            {"lazy-demo", jar("Demo", "Sub", "Demo", "Base", "Leaf"), 0, null},
        };
        for (Object[] c : cases) {
            String name = (String) c[0];
            Path exe = pack(dir(jdk, name), name, (Fixtures.Jar) c[1], "--flag", "LAZY");
            Fixtures.Run run = launch(jdk, exe);
            assertEquals((int) c[2], run.exit(), run::toString);
            if (c[3] != null) {
                assertTrue(run.err().endsWith(name + ": " + LOAD_FAILED + c[3] + "\n"), run::toString);
            }
        }
        assertEquals("leaf of sub of base, 0 arguments\nto err\n",
                Files.readString(dir(jdk, "lazy-demo").resolve("lazy-demo.log")));
    }

    @ParameterizedTest
    @MethodSource("runtimes")
    void classDataSharingKeepsTheExitStatusAndSurvivesADamagedArchive(String home) throws Exception {
        Path jdk = jdk(home);
        Path dir = dir(jdk, "cds");
        Path exe = pack(dir, "cds", jar("Exiter", "Exiter", "Leaf", "Sub", "Base"), "--flag", "CDS");
        Path cache = dir.resolve("cache");
        Map<String, String> env = Map.of("XDG_CACHE_HOME", cache.toString());
        Path log = dir.resolve("cds.log");
        // First start (the archive is written at exit), then later starts (it is used).
        String[][] starts = {{"3"}, {}, {"5"}, {}};
        for (String[] args : starts) {
            Files.deleteIfExists(log);
            List<String> cmd = new ArrayList<>(List.of(exe.toString()));
            cmd.addAll(List.of(args));
            Fixtures.Run run = launchWith(jdk, dir, cmd, env);
            assertEquals(args.length == 0 ? 0 : Integer.parseInt(args[0]), run.exit(), run::toString);
            assertEquals("", run.out() + run.err(), run::toString);
            assertEquals("leaf of sub of base\n", Files.readString(log));
        }
        Path archive = archiveIn(cache.resolve("kestrel"));
        long size = Files.size(archive);
        assertTrue(size > 4096, "archive of " + size + " bytes");
        // 25 and later: an AOT cache, assembled after the first start ended, without running the
        // application again.
        assertEquals(runtimeFeature(jdk) >= 25, archive.toString().endsWith(".aot"), archive::toString);
        assertEquals("leaf of sub of base\n", Files.readString(log));

        // Truncated (runtime 17 would die of SIGBUS mapping it), then garbage over its middle.
        for (int damage = 0; damage < 2; damage++) {
            if (damage == 0) {
                try (java.nio.channels.FileChannel ch = java.nio.channels.FileChannel.open(archive,
                        java.nio.file.StandardOpenOption.WRITE)) {
                    ch.truncate(size / 3);
                }
            } else {
                archive.toFile().setWritable(true);
                try (java.io.RandomAccessFile f = new java.io.RandomAccessFile(archive.toFile(), "rw")) {
                    f.seek(f.length() / 2);
                    f.write(new byte[4096]);
                }
            }
            for (int start = 0; start < 2; start++) {
                Files.deleteIfExists(log);
                Fixtures.Run run = launchWith(jdk, dir, List.of(exe.toString(), "7"), env);
                assertEquals(7, run.exit(), "damage " + damage + ", start " + start + "\n" + run);
                assertEquals("leaf of sub of base\n", Files.readString(log));
            }
            archive = archiveIn(cache.resolve("kestrel"));
            assertTrue(Files.size(archive) > 4096, "archive written again");
        }
    }

    /**
     * A full cache disk never changes the program's status: a VM that cannot write its archive at
     * exit ends with 1 ("Unable to use shared archive"), so none is asked to write without room;
     * once there is room the archive is written, and a disk full later only keeps it from being
     * written again.
     */
    @ParameterizedTest
    @MethodSource("runtimes")
    void classDataSharingOnAFullCacheDiskKeepsTheExitStatus(String home) throws Exception {
        Path jdk = jdk(home);
        Path dir = dir(jdk, "cds-full");
        Path exe = pack(dir, "full", jar("Exiter", "Exiter", "Leaf", "Sub", "Base"), "--flag", "CDS");
        Path cache = Files.createDirectories(dir.resolve("cache"));
        assumeTrue(mount(cache, "size=64k").exit() == 0, "cannot mount a tmpfs (needs root): skipped");
        try {
            Map<String, String> env = Map.of("XDG_CACHE_HOME", cache.toString());
            Path log = dir.resolve("full.log");
            Path filler = cache.resolve("filler");
            // 64 KiB; then room enough (the archive is written); then every byte taken.
            for (String stage : new String[] {"small", "room", "full"}) {
                if (stage.equals("room")) {
                    assertEquals(0, mount(cache, "remount,size=128m").exit());
                } else if (stage.equals("full")) {
                    try (java.io.OutputStream out = Files.newOutputStream(filler)) {
                        byte[] block = new byte[1 << 16];
                        while (true) {
                            out.write(block);
                        }
                    } catch (java.io.IOException full) {
                        // no space left: what is under test
                    }
                }
                for (String[] args : new String[][] {{"3"}, {}, {"5"}}) {
                    Files.deleteIfExists(log);
                    List<String> cmd = new ArrayList<>(List.of(exe.toString()));
                    cmd.addAll(List.of(args));
                    Fixtures.Run run = launchWith(jdk, dir, cmd, env);
                    String what = stage + " " + List.of(args) + "\n" + run;
                    assertEquals(args.length == 0 ? 0 : Integer.parseInt(args[0]), run.exit(), what);
                    assertEquals("", run.out() + run.err(), what);
                    assertEquals("leaf of sub of base\n", Files.readString(log), what);
                }
                if (!stage.equals("small")) {
                    assertTrue(Files.size(archiveIn(cache.resolve("kestrel"))) > 4096, stage);
                }
            }
        } finally {
            // A cache still being assembled by a detached process keeps the mount busy a while;
            // a lazy unmount is the last resort, so the folder never outlives the test mounted.
            long end = System.nanoTime() + 30_000_000_000L;
            while (Fixtures.run(work, List.of("umount", cache.toString()), Map.of()).exit() != 0) {
                if (System.nanoTime() > end) {
                    Fixtures.run(work, List.of("umount", "-l", cache.toString()), Map.of());
                    break;
                }
                Thread.sleep(200);
            }
        }
    }

    private static Fixtures.Run mount(Path at, String options) throws Exception {
        return Fixtures.run(work, List.of("mount", "-t", "tmpfs", "-o", options, "tmpfs", at.toString()), Map.of());
    }

    // The one archive or AOT cache in `folder` once its identity is recorded and nothing of its
    // making is left (an AOT cache is assembled after the process has ended).
    private static Path archiveIn(Path folder) throws Exception {
        List<Path> all = List.of();
        for (long end = System.nanoTime() + 60_000_000_000L; System.nanoTime() < end; Thread.sleep(50)) {
            try (Stream<Path> files = Files.list(folder)) {
                // The empty jar that stands in for the class path is the folder's own, no archive.
                all = files.filter(p -> !p.getFileName().toString().equals("kestrel-empty.jar")).sorted().toList();
            }
            if (all.size() == 2 && all.get(1).toString().equals(all.get(0) + ".id")) {
                break;
            }
        }
        List<Path> archives = all.stream()
                .filter(p -> p.toString().endsWith(".jsa") || p.toString().endsWith(".aot")).toList();
        assertEquals(1, archives.size(), all::toString);
        assertEquals(2, all.size(), all::toString);
        return archives.get(0);
    }

    private static int runtimeFeature(Path jdk) throws Exception {
        String release = Files.readString(jdk.resolve("release"));
        java.util.regex.Matcher m = java.util.regex.Pattern.compile("JAVA_VERSION=\"(?:1\\.)?(\\d+)").matcher(release);
        assertTrue(m.find(), release);
        return Integer.parseInt(m.group(1));
    }

    private static String vmProperty(Path jdk, String name) throws Exception {
        Fixtures.Run run = Fixtures.run(work, List.of(jdk.resolve("bin/java").toString(), Fixtures.NO_PERF_DATA,
                "-XshowSettings:properties", "-version"), Map.of());
        for (String line : run.err().split("\n")) {
            if (line.trim().startsWith(name + " = ")) {
                return line.substring(line.indexOf(" = ") + 3);
            }
        }
        throw new IllegalStateException("no " + name);
    }
}

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.jar.Attributes;
import java.util.jar.JarEntry;
import java.util.jar.JarOutputStream;
import java.util.jar.Manifest;
import javax.tools.ToolProvider;

/** Builds small archives from Java sources and runs child JVMs. */
final class Fixtures {
    static final String RUNTIME_CLASSES = System.getProperty("runtime.classes");
    static final String TEST_CLASSES = System.getProperty("test.classes");

    private Fixtures() {
    }

    /** Compiles "Name" -> source pairs (unnamed package unless the source says otherwise). */
    static Map<String, byte[]> compile(Path work, int release, String... namesAndSources) throws IOException {
        return compileWith(work, release, null, namesAndSources);
    }

    /** The same against a class path. */
    static Map<String, byte[]> compileWith(Path work, int release, String classPath, String... namesAndSources)
            throws IOException {
        Path src = Files.createDirectories(work.resolve("src"));
        Path out = Files.createDirectories(work.resolve("classes"));
        List<String> args = new ArrayList<>(List.of("-d", out.toString(), "--release", "" + release,
                "-encoding", "UTF-8", "-nowarn", "-Xlint:-options"));
        for (int i = 0; i < namesAndSources.length; i += 2) {
            Path file = src.resolve(namesAndSources[i] + ".java");
            Files.createDirectories(file.getParent());
            Files.writeString(file, namesAndSources[i + 1]);
            args.add(file.toString());
        }
        if (classPath != null) {
            args.addAll(List.of("-cp", classPath));
        }
        int rc = ToolProvider.getSystemJavaCompiler().run(null, null, null, args.toArray(new String[0]));
        if (rc != 0) {
            throw new IllegalStateException("compilation failed");
        }
        Map<String, byte[]> classes = new LinkedHashMap<>();
        try (var files = Files.walk(out)) {
            for (Path p : (Iterable<Path>) files.sorted()::iterator) {
                if (Files.isRegularFile(p)) {
                    classes.put(out.relativize(p).toString().replace(File.separatorChar, '/'), Files.readAllBytes(p));
                }
            }
        }
        return classes;
    }

    /** An archive under construction: entries keep the order in which they are added. */
    static final class Jar {
        private final Map<String, byte[]> entries = new LinkedHashMap<>();
        private Manifest manifest;

        Jar mainClass(String name) {
            manifest = new Manifest();
            manifest.getMainAttributes().put(Attributes.Name.MANIFEST_VERSION, "1.0");
            if (name != null) {
                manifest.getMainAttributes().put(Attributes.Name.MAIN_CLASS, name);
            }
            return this;
        }

        Jar add(String name, byte[] data) {
            entries.put(name, data);
            return this;
        }

        Jar add(String name, String text) {
            return add(name, text.getBytes(StandardCharsets.UTF_8));
        }

        /** Adds the compiled classes in the given order (entry names as "a/B.class"). */
        Jar classes(Map<String, byte[]> classes, String... order) {
            for (String name : order) {
                byte[] data = classes.get(name.replace('.', '/') + ".class");
                if (data == null) {
                    throw new IllegalArgumentException("no class " + name);
                }
                add(name.replace('.', '/') + ".class", data);
            }
            return this;
        }

        byte[] bytes() throws IOException {
            ByteArrayOutputStream buffer = new ByteArrayOutputStream();
            try (JarOutputStream out = manifest == null ? new JarOutputStream(buffer)
                    : new JarOutputStream(buffer, manifest)) {
                for (Map.Entry<String, byte[]> e : entries.entrySet()) {
                    out.putNextEntry(new JarEntry(e.getKey()));
                    out.write(e.getValue());
                    out.closeEntry();
                }
            }
            return buffer.toByteArray();
        }

        Path write(Path file) throws IOException {
            Files.write(file, bytes());
            return file;
        }
    }

    /** Output and exit code of a finished child process. */
    record Run(int exit, String out, String err) {
        @Override
        public String toString() {
            return "exit " + exit + "\n--- stdout\n" + out + "--- stderr\n" + err;
        }
    }

    /** Runs the harness of these tests in a JVM of its own. */
    static Run harness(Path dir, String... args) throws Exception {
        return harness(dir, List.of(), args);
    }

    /** The same with options for the child JVM. */
    static Run harness(Path dir, List<String> jvmOptions, String... args) throws Exception {
        return harness(dir, Map.of(), jvmOptions, args);
    }

    /** The same with variables added to the child's environment. */
    static Run harness(Path dir, Map<String, String> env, List<String> jvmOptions, String... args)
            throws Exception {
        return harnessOver(RUNTIME_CLASSES, dir, env, jvmOptions, args);
    }

    /** The same over the hosted classes of another folder. */
    static Run harnessOver(String runtimeClasses, Path dir, Map<String, String> env, List<String> jvmOptions,
            String... args) throws Exception {
        List<String> cmd = new ArrayList<>(List.of(javaExecutable(), NO_PERF_DATA, "-Djava.awt.headless=true"));
        cmd.addAll(jvmOptions);
        cmd.addAll(List.of("-cp", runtimeClasses + File.pathSeparator + TEST_CLASSES, "RuntimeHarness"));
        cmd.addAll(List.of(args));
        return run(dir, cmd, env);
    }

    /**
     * For every VM a test starts itself: no shared-memory statistics file in /tmp, so that one left
     * by a killed run can never put a warning about it on a test's standard error.
     */
    static final String NO_PERF_DATA = "-XX:-UsePerfData";

    static String javaExecutable() {
        return Path.of(System.getProperty("java.home"), "bin", "java").toString();
    }

    static Run run(Path dir, List<String> cmd, Map<String, String> env) throws Exception {
        ProcessBuilder pb = new ProcessBuilder(cmd).directory(dir.toFile());
        // A null value removes the variable.
        env.forEach((k, v) -> {
            if (v == null) {
                pb.environment().remove(k);
            } else {
                pb.environment().put(k, v);
            }
        });
        // Boxes of the launcher go to standard error where there is no display.
        pb.environment().remove("DISPLAY");
        pb.environment().remove("WAYLAND_DISPLAY");
        Path out = Files.createTempFile(dir, "out", ".txt");
        Path err = Files.createTempFile(dir, "err", ".txt");
        pb.redirectOutput(out.toFile()).redirectError(err.toFile());
        Process p = pb.start();
        if (!p.waitFor(60, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new IllegalStateException("timed out: " + cmd);
        }
        Run run = new Run(p.exitValue(), Files.readString(out), Files.readString(err));
        Files.delete(out);
        Files.delete(err);
        return run;
    }

    static byte[] readAll(InputStream in) throws IOException {
        try (in) {
            return in.readAllBytes();
        }
    }
}

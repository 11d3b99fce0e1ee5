import java.io.File;
import java.io.PrintStream;
import java.lang.reflect.Field;
import java.nio.file.Files;
import java.util.Arrays;
import java.util.TreeMap;
import java.util.concurrent.CountDownLatch;

/**
 * Runs one hosted-class scenario in a fresh JVM, as the launcher would, and prints what the
 * tests compare. Modes:
 *   load JAR [ARGS...]      Loader.load, then main(ARGS) if there is one; prints "main: NAME",
 *                           the resource table, or "thrown: TEXT"; with -Dharness.log=EXE the
 *                           application's own output goes to the log of FileLogStream.initialize(EXE)
 *   log EXE [LINES...]      FileLogStream.initialize(EXE), prints the log file name on the
 *                           original stdout, then LINES alternately to System.out and System.err
 *                           (a line "@rm:PATH" deletes the file PATH instead)
 *   compare JAR NAMES...    PlainPasses and Loader on JAR: output, result and which of NAMES each defined
 *   race EXE N              N threads print their first line into a fresh log at the same moment
 *   uncaught on|off         an exception escapes a thread named "worker-7", with or without the hook
 */
public class RuntimeHarness {
    public static void main(String[] args) throws Throwable {
        PrintStream stdout = System.out;
        switch (args[0]) {
            case "load":
            case "loadLazily": {
                if (System.getProperty("harness.log") != null) {
                    FileLogStream.initialize(System.getProperty("harness.log"));
                }
                byte[] jar = Files.readAllBytes(new File(args[1]).toPath());
                Class<?> main;
                try {
                    main = args[0].equals("load") ? Loader.load(jar) : Loader.loadLazily(jar);
                } catch (Throwable e) {
                    stdout.println("thrown: " + e);
                    return;
                }
                stdout.println("main: " + main.getName()
                        + (Thread.currentThread().getContextClassLoader() == main.getClassLoader() ? " (context loader)" : ""));
                for (String key : new TreeMap<>(Loader.resources).keySet()) {
                    stdout.println("resource: " + key + " " + Loader.resources.get(key).length);
                }
                for (java.lang.reflect.Method m : main.getMethods()) {
                    if (m.getName().equals("main")) {
                        m.invoke(null, (Object) Arrays.copyOfRange(args, 2, args.length));
                    }
                }
                break;
            }
            case "compare": {
                // PlainPasses, then Loader, on the same archive: what each printed, threw and defined
                byte[] jar = Files.readAllBytes(new File(args[1]).toPath());
                String[] names = Arrays.copyOfRange(args, 2, args.length);
                PlainPasses plain = new PlainPasses();
                stdout.print("plain:\n" + observe(() -> plain.load(jar), plain::defines, names));
                Field f = Loader.class.getDeclaredField("loader");
                f.setAccessible(true);
                ClassLoader loader = (ClassLoader) f.get(null);
                stdout.print("loader:\n" + observe(() -> Loader.load(jar), n -> {
                    try {
                        return Class.forName(n, false, loader).getClassLoader() == loader;
                    } catch (ClassNotFoundException e) {
                        return false;
                    }
                }, names));
                break;
            }
            case "defines": {
                // eager or lazy: the main class or what was thrown, then which names the loader
                // defines when asked (eager has defined them already, lazy defines them now)
                byte[] jar = Files.readAllBytes(new File(args[2]).toPath());
                String[] names = Arrays.copyOfRange(args, 3, args.length);
                boolean lazy = args[1].equals("lazy");
                Field f = Loader.class.getDeclaredField("loader");
                f.setAccessible(true);
                ClassLoader loader = (ClassLoader) f.get(null);
                String seen = observe(() -> lazy ? Loader.loadLazily(jar) : Loader.load(jar), n -> {
                    try {
                        return Class.forName(n, false, loader).getClassLoader() == loader;
                    } catch (ClassNotFoundException | LinkageError e) {
                        return false;
                    }
                }, names);
                // What the eager passes print (their report) is no part of the comparison.
                stdout.print(seen.replaceAll("(?s)\nout:\n.*err:\n.*?defined:", "\ndefined:"));
                break;
            }
            case "log": {
                FileLogStream.initialize(args[1]);
                stdout.println("file: " + fileName());
                for (int i = 2; i < args.length; i++) {
                    if (args[i].startsWith("@rm:")) {
                        Files.delete(new File(args[i].substring(4)).toPath());
                        continue;
                    }
                    (i % 2 == 0 ? System.out : System.err).println(args[i]);
                }
                stdout.println("done");
                break;
            }
            case "race": {
                FileLogStream.initialize(args[1]);
                int n = Integer.parseInt(args[2]);
                CountDownLatch start = new CountDownLatch(1);
                Thread[] threads = new Thread[n];
                for (int i = 0; i < n; i++) {
                    final int id = i;
                    threads[i] = new Thread(() -> {
                        try {
                            start.await();
                        } catch (InterruptedException e) {
                            return;
                        }
                        (id % 2 == 0 ? System.out : System.err).println("line " + id);
                    });
                    threads[i].start();
                }
                start.countDown();
                for (Thread t : threads) {
                    t.join();
                }
                break;
            }
            case "uncaught": {
                if (args[1].equals("on")) {
                    UncaughtHandler.initialize();
                }
                Thread t = new Thread(() -> {
                    throw new IllegalStateException("boom");
                }, "worker-7");
                t.start();
                t.join();
                break;
            }
            default:
                throw new IllegalArgumentException(args[0]);
        }
    }

    interface Load {
        Class<?> run() throws Throwable;
    }

    private static String observe(Load load, java.util.function.Predicate<String> defines, String[] names) {
        PrintStream out = System.out;
        PrintStream err = System.err;
        java.io.ByteArrayOutputStream outText = new java.io.ByteArrayOutputStream();
        java.io.ByteArrayOutputStream errText = new java.io.ByteArrayOutputStream();
        System.setOut(new PrintStream(outText, true));
        System.setErr(new PrintStream(errText, true));
        String result;
        try {
            result = "main " + load.run().getName();
        } catch (Throwable e) {
            result = "thrown " + e;
        } finally {
            System.setOut(out);
            System.setErr(err);
        }
        StringBuilder text = new StringBuilder(result + "\nout:\n" + outText + "err:\n" + errText + "defined:");
        for (String n : names) {
            if (defines.test(n)) {
                text.append(' ').append(n);
            }
        }
        return text.append('\n').toString();
    }

    private static String fileName() throws Exception {
        Field f = FileLogStream.class.getDeclaredField("filename");
        f.setAccessible(true);
        return (String) f.get(null);
    }
}

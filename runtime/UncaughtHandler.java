import java.io.PrintWriter;
import java.io.StringWriter;

/**
 * The VM's default handler of uncaught exceptions: writes the runtime's usual report to
 * System.err (the log), then has the launcher show the exception's text and end the process.
 */
public class UncaughtHandler implements Thread.UncaughtExceptionHandler {
    public UncaughtHandler() {
    }

    public static void initialize() {
        Thread.setDefaultUncaughtExceptionHandler(new UncaughtHandler());
    }

    public void uncaughtException(Thread t, Throwable e) {
        System.err.print("Exception in thread \"" + t.getName() + "\" ");
        e.printStackTrace();
        UncaughtException(e.toString(), getStackTrace(e));
    }

    private static String getStackTrace(Throwable e) {
        StringWriter text = new StringWriter();
        PrintWriter writer = new PrintWriter(text);
        e.printStackTrace(writer);
        writer.flush();
        return text.toString();
    }

    /**
     * Called by the launcher after the box: ends the VM with status -1 (the failure the launcher
     * reports for an exception out of main), so that shutdown hooks run. Returns when the VM is shutting down already (the exception came from a shutdown
     * hook): exiting again would wait for that very hook.
     */
    public static void shutdown() {
        try {
            // Documented to throw IllegalStateException once the shutdown has begun.
            Runtime.getRuntime().removeShutdownHook(new Thread());
        } catch (IllegalStateException e) {
            return;
        } catch (SecurityException e) {
            // Not allowed to look: exiting tells.
        }
        System.exit(-1);
    }

    /** Bound by the launcher: shows text in a warning box and ends the process with code -1. */
    public static native void UncaughtException(String text, String trace);
}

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

    /** Bound by the launcher: shows text in a warning box and ends the process with code 0. */
    public static native void UncaughtException(String text, String trace);
}

package testsupport;

import java.awt.Component;
import java.awt.Container;
import java.awt.Rectangle;
import java.awt.Window;
import java.awt.event.InputEvent;
import java.awt.event.MouseEvent;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.atomic.AtomicReference;
import javax.swing.JDialog;
import javax.swing.JFileChooser;
import javax.swing.JList;
import javax.swing.JOptionPane;
import javax.swing.SwingUtilities;

/**
 * Drives real Swing components from a test thread: work on the event thread, and the modal
 * message boxes found as real dialogs by title, read and closed.
 */
public final class Gui {
    private Gui() {
    }

    /** Runs on the event thread and waits; rethrows what it threw. */
    public static void onEdt(Runnable r) {
        get(() -> {
            r.run();
            return null;
        });
    }

    /** Computes on the event thread and waits for the result. */
    public static <T> T get(Callable<T> c) {
        AtomicReference<T> result = new AtomicReference<>();
        AtomicReference<Throwable> failure = new AtomicReference<>();
        try {
            SwingUtilities.invokeAndWait(() -> {
                try {
                    result.set(c.call());
                } catch (Throwable t) {
                    failure.set(t);
                }
            });
        } catch (Exception e) {
            throw new RuntimeException(e);
        }
        if (failure.get() != null) {
            throw new RuntimeException(failure.get());
        }
        return result.get();
    }

    /** Queues work that may open a modal box (which would block an invokeAndWait). */
    public static void later(Runnable r) {
        SwingUtilities.invokeLater(r);
    }

    /** Disposes every window of the process (main windows, inventory windows, boxes). */
    public static void disposeAll() {
        onEdt(() -> {
            for (Window w : Window.getWindows()) {
                w.dispose();
            }
        });
    }

    /** Waits until every event queued so far has been handled. */
    public static void idle() {
        onEdt(() -> { });
    }

    /** The showing dialog with this title, waiting up to timeoutMs; fails when none appears. */
    public static JDialog awaitDialog(String title, long timeoutMs) {
        long end = System.currentTimeMillis() + timeoutMs;
        while (System.currentTimeMillis() < end) {
            JDialog d = get(() -> findDialog(title));
            if (d != null) {
                return d;
            }
            sleep(20);
        }
        throw new AssertionError("no dialog titled \"" + title + "\" appeared; showing: " + showingTitles());
    }

    /** Null unless a dialog with this title is showing now. */
    public static JDialog findDialog(String title) {
        for (Window w : Window.getWindows()) {
            if (w instanceof JDialog && w.isShowing() && title.equals(((JDialog) w).getTitle())) {
                return (JDialog) w;
            }
        }
        return null;
    }

    /** Titles of the dialogs showing now. */
    public static List<String> showingTitles() {
        return get(() -> {
            List<String> t = new ArrayList<>();
            for (Window w : Window.getWindows()) {
                if (w instanceof JDialog && w.isShowing()) {
                    t.add(((JDialog) w).getTitle());
                }
            }
            return t;
        });
    }

    /** The option pane inside a message box. */
    public static JOptionPane paneOf(JDialog d) {
        return get(() -> find(d.getContentPane(), JOptionPane.class));
    }

    /** The message text of a message box. */
    public static String messageOf(JDialog d) {
        return get(() -> String.valueOf(find(d.getContentPane(), JOptionPane.class).getMessage()));
    }

    /** The message type (JOptionPane.ERROR_MESSAGE, ...) of a message box. */
    public static int messageTypeOf(JDialog d) {
        return get(() -> find(d.getContentPane(), JOptionPane.class).getMessageType());
    }

    /** Closes a message box as if its first button was pressed. */
    public static void dismiss(JDialog d) {
        onEdt(() -> find(d.getContentPane(), JOptionPane.class).setValue(JOptionPane.OK_OPTION));
        waitUntil(() -> get(() -> !d.isShowing()), 5000, "dialog did not close");
    }

    /** Closes an option box as if the button labelled option was pressed. */
    public static void press(JDialog d, Object option) {
        onEdt(() -> find(d.getContentPane(), JOptionPane.class).setValue(option));
        waitUntil(() -> get(() -> !d.isShowing()), 5000, "dialog did not close");
    }

    /** Answers an input box with text (null cancels it). */
    public static void answer(JDialog d, String text) {
        onEdt(() -> {
            JOptionPane p = find(d.getContentPane(), JOptionPane.class);
            if (text == null) {
                p.setValue(JOptionPane.CANCEL_OPTION);
            } else {
                p.setInputValue(text);
                p.setValue(JOptionPane.OK_OPTION);
            }
        });
        waitUntil(() -> get(() -> !d.isShowing()), 5000, "dialog did not close");
    }

    /** Waits for a box titled title, checks nothing, returns its message and closes it. */
    public static String dismissDialog(String title) {
        JDialog d = awaitDialog(title, 10000);
        String m = messageOf(d);
        dismiss(d);
        return m;
    }

    /**
     * Clicks a component at (x, y) with the left button, as the mouse does: press, release,
     * click, dispatched through its real listeners. modifiers: e.g. InputEvent.CTRL_DOWN_MASK.
     * Call on the event thread; a box opened by the click shows before this returns.
     */
    public static void click(Component c, int x, int y, int modifiers) {
        long t = System.currentTimeMillis();
        c.dispatchEvent(new MouseEvent(c, MouseEvent.MOUSE_PRESSED, t,
                modifiers | InputEvent.BUTTON1_DOWN_MASK, x, y, 1, false, MouseEvent.BUTTON1));
        c.dispatchEvent(new MouseEvent(c, MouseEvent.MOUSE_RELEASED, t,
                modifiers, x, y, 1, false, MouseEvent.BUTTON1));
        c.dispatchEvent(new MouseEvent(c, MouseEvent.MOUSE_CLICKED, t,
                modifiers, x, y, 1, false, MouseEvent.BUTTON1));
    }

    /**
     * Clicks entry index of a list (with Ctrl held when ctrl is true), queued on the event
     * thread so that a modal box the click opens does not block the caller; then waits until
     * the click has been handled or such a box is showing.
     */
    public static void clickEntry(JList<?> list, int index, boolean ctrl) {
        later(() -> {
            Rectangle r = list.getCellBounds(index, index);
            click(list, r.x + r.width / 2, r.y + r.height / 2, ctrl ? InputEvent.CTRL_DOWN_MASK : 0);
        });
        idle();
    }

    /** The file chooser of the showing dialog that holds one, waiting up to timeoutMs. */
    public static JFileChooser awaitFileChooser(long timeoutMs) {
        long end = System.currentTimeMillis() + timeoutMs;
        while (System.currentTimeMillis() < end) {
            JFileChooser fc = get(() -> {
                for (Window w : Window.getWindows()) {
                    if (w instanceof JDialog && w.isShowing()) {
                        JFileChooser c = find(((JDialog) w).getContentPane(), JFileChooser.class);
                        if (c != null) {
                            return c;
                        }
                    }
                }
                return null;
            });
            if (fc != null) {
                return fc;
            }
            sleep(20);
        }
        throw new AssertionError("no file chooser appeared; showing: " + showingTitles());
    }

    /** Chooses a file in a showing file chooser and approves it, as the user does. */
    public static void choose(JFileChooser fc, java.io.File file) {
        onEdt(() -> {
            fc.setSelectedFile(file);
            fc.approveSelection();
        });
    }

    /** First component of a type below a container, depth first. */
    public static <T> T find(Container root, Class<T> type) {
        for (Component c : root.getComponents()) {
            if (type.isInstance(c)) {
                return type.cast(c);
            }
            if (c instanceof Container) {
                T t = find((Container) c, type);
                if (t != null) {
                    return t;
                }
            }
        }
        return null;
    }

    public interface Condition {
        boolean holds() throws Exception;
    }

    public static void waitUntil(Condition c, long timeoutMs, String what) {
        long end = System.currentTimeMillis() + timeoutMs;
        try {
            while (!c.holds()) {
                if (System.currentTimeMillis() > end) {
                    throw new AssertionError(what);
                }
                sleep(20);
            }
        } catch (AssertionError e) {
            throw e;
        } catch (Exception e) {
            throw new RuntimeException(e);
        }
    }

    private static void sleep(long ms) {
        try {
            Thread.sleep(ms);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}

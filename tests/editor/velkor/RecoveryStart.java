package velkor;

import java.io.File;
import javax.swing.SwingUtilities;

/**
 * The editor in a process of its own for the crash-recovery test: opens FILE, types MONEY into
 * the money field and confirms it, says "ready", then ends as MODE says: "term" waits for the
 * test's SIGTERM; "throw" lets an uncaught exception reach a handler that exits as the
 * launcher's does after its box.
 */
public final class RecoveryStart {
    private RecoveryStart() {
    }

    public static void main(String[] args) throws Exception {
        String mode = args[0];
        File file = new File(args[1]);
        String money = args[2];
        Thread.setDefaultUncaughtExceptionHandler((t, e) -> {
            System.out.println("uncaught: " + e);
            System.out.flush();
            System.exit(0);
        });
        SwingUtilities.invokeAndWait(() -> {
            Velkor v = new Velkor();
            v.setVisible(true);
            v.open(file);
            v.basicPanel.tf[1].setText(money);
            v.basicPanel.tf[1].postActionEvent();
        });
        SwingUtilities.invokeAndWait(() -> { });
        System.out.println("ready");
        System.out.flush();
        if (mode.equals("throw")) {
            SwingUtilities.invokeLater(() -> {
                throw new IllegalStateException("a fault of the editor");
            });
        }
        Thread.sleep(60_000);
        System.exit(3);
    }
}

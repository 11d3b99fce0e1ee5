package velkor;

import java.awt.Frame;
import java.io.File;
import javax.swing.SwingUtilities;

/**
 * The editor in a process of its own, whose Java preferences folder may not be written: opens
 * FILE, types into the money field, waits a minute (the preferences' timer of a program that
 * used them would have failed by then), then prints what the window shows and ends.
 */
public final class LockedPreferencesStart {
    private LockedPreferencesStart() {
    }

    public static void main(String[] args) throws Exception {
        Thread.setDefaultUncaughtExceptionHandler((t, e) -> {
            // As the launcher's handler does after its box: the process ends.
            System.out.println("uncaught: " + e);
            System.exit(3);
        });
        Velkor[] v = new Velkor[1];
        SwingUtilities.invokeAndWait(() -> {
            v[0] = new Velkor();
            v[0].setVisible(true);
            v[0].open(new File(args[0]));
            v[0].basicPanel.tf[1].setText("4321");
            v[0].basicPanel.tf[1].postActionEvent();
        });
        Thread.sleep(60_000);
        SwingUtilities.invokeAndWait(() -> {
            System.out.println("title: " + v[0].getTitle());
            System.out.println("money: " + v[0].basicPanel.tf[1].getText());
            System.out.println("windows: " + Frame.getFrames().length);
            v[0].dispose();
        });
        System.exit(0);
    }
}

package velkor;

import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import javax.imageio.ImageIO;
import testsupport.Gui;
import testsupport.SaveFixture;
import velkor.save.SaveLayout;

/**
 * Development tool (run by scripts/screenshot.sh on a virtual display): starts the editor with
 * a generated save open, the first pilot and machine selected, and writes the window as a PNG.
 * Usage: EditorScreenshot OUT.png
 */
public final class EditorScreenshot {
    private EditorScreenshot() {
    }

    /** A save whose area 1 holds a small roster, some money and a play time. */
    static SaveFixture demoSave() {
        SaveFixture f = new SaveFixture()
                .set4(0, 108, 7654321).set4(0, 112, 1234567).set1(0, 122, 11).set1(0, 101, 23);
        f.setBytes(0, SaveLayout.MAIN_NAME, "HERO@".getBytes(StandardCharsets.US_ASCII));
        for (int p = 0; p < 6; p++) {
            int rec = SaveLayout.pilotRecord(p);
            f.set1(0, rec, 1);
            for (int k = 0; k < 4; k++) {
                f.set2(0, rec + 32 + 2 * k, 1000 + 250 * p + 100 * k);
            }
            for (int k = 0; k < 3; k++) {
                f.set1(0, rec + 40 + k, 1 + 3 * k + p);
            }
        }
        f.set1(0, SaveLayout.pilotRecord(4) + 46, 1);
        String[] machines = {"ALPHA", "BRAVO", "CHARLIE", "DELTA"};
        // Equipment codes of the shipped catalogs, in slot order (right-hand parts: left + 1).
        int[] parts = {0x10, 0x40, 0x41, 0x80, 0x81, 0xC0, 0xC1, 0x100, 0x101, 0x140, 0x160};
        for (int m = 0; m < machines.length; m++) {
            int rec = SaveLayout.machineRecord(m);
            f.set1(0, rec, 1);
            f.set1(0, rec + 6, 3 + m);
            for (int s = 0; s < parts.length; s++) {
                f.set2(0, rec + 28 + 2 * s, parts[s]);
            }
            f.set2(0, rec + 10, 0x180 + m);
            f.set2(0, rec + 12, 0x181);
            f.setBytes(0, SaveLayout.machineName(m),
                    (machines[m] + "@").getBytes(StandardCharsets.US_ASCII));
        }
        return f.fixChecksums();
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 1) {
            System.err.println("usage: EditorScreenshot OUT.png");
            System.exit(2);
        }
        Path dir = Files.createTempDirectory("velkor-shot");
        Path save = demoSave().write(dir.resolve("demo.sav"));
        Velkor main = Gui.get(() -> {
            Velkor v = new Velkor();
            v.setVisible(true);
            v.open(save.toFile());
            v.pilotList.setSelectedIndex(0);
            v.machineList.setSelectedIndex(0);
            return v;
        });
        Gui.idle();
        Thread.sleep(1500);
        Gui.idle();
        Rectangle r = Gui.get(main::getBounds);
        BufferedImage shot = new Robot().createScreenCapture(r);
        File out = new File(args[0]);
        if (!ImageIO.write(shot, "png", out)) {
            throw new IllegalStateException("no PNG writer");
        }
        System.out.println("screenshot: " + out.getAbsolutePath() + " (" + r.width + "x" + r.height + ")");
        Files.delete(save);
        Files.delete(dir);
        System.exit(0);
    }
}

package velkor;

import java.awt.Image;
import java.io.IOException;
import java.io.InputStream;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import javax.imageio.ImageIO;

/**
 * The program's icon at every size the archive carries, for the frames: the window manager and
 * the task bar pick the size they show. Read once; an entry that cannot be read is left out
 * (the frame then shows the runtime's icon at that size).
 */
final class WindowIcons {
    private static List<Image> images;

    private WindowIcons() {
    }

    static synchronized List<Image> images() {
        if (images == null) {
            List<Image> read = new ArrayList<Image>();
            for (String entry : BuildInfo.ICONS) {
                InputStream in = WindowIcons.class.getClassLoader().getResourceAsStream(entry);
                if (in == null) {
                    System.err.println("icon " + entry + " is not in the archive");
                    continue;
                }
                try {
                    Image image = ImageIO.read(in);
                    if (image != null) {
                        read.add(image);
                    }
                } catch (IOException e) {
                    System.err.println("icon " + entry + ": " + e);
                } finally {
                    try {
                        in.close();
                    } catch (IOException e) {
                        // read already, or reported above
                    }
                }
            }
            images = Collections.unmodifiableList(read);
        }
        return images;
    }
}

import java.awt.Image;
import java.net.URL;

/**
 * Image loading for the application: images named by an archive URL are made from the bytes
 * in Loader.resources, everything else goes to the platform's toolkit. The platform toolkit
 * classes are final, so this class stands beside the platform toolkit rather than extending it.
 */
public class Toolkit {
    public Toolkit() {
    }

    public Image getImage(String filename) {
        System.out.println("Toolkit.getImage(String " + filename + ")");
        return java.awt.Toolkit.getDefaultToolkit().getImage(filename);
    }

    public Image getImage(URL url) {
        byte[] data = Loader.resourceOf(url); // the archive's URL forms, the old "file:///" one too
        if (data != null) {
            return java.awt.Toolkit.getDefaultToolkit().createImage(data);
        }
        return java.awt.Toolkit.getDefaultToolkit().getImage(url);
    }
}

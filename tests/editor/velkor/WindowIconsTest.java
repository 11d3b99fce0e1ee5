package velkor;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.awt.Image;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.TreeSet;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;

/** The frames' icon images: one for every size of the program's icon, each of its size. */
class WindowIconsTest {
    @Test
    void everySizeOfTheIconIsReadFromTheArchive() throws IOException {
        TreeSet<String> drawn = new TreeSet<String>();
        // The shipped catalogs' folder is beside launcher/ in the source tree.
        Path icons = Paths.get(System.getenv("VELKOR_ITEMDATA")).resolveSibling("launcher/resources/icons");
        try (Stream<Path> files = Files.list(icons)) {
            files.map(p -> p.getFileName().toString()).filter(n -> n.matches("\\d+x\\d+\\.png"))
                    .forEach(n -> drawn.add(n.replace(".png", "")));
        }
        List<String> read = new ArrayList<String>();
        for (Image image : WindowIcons.images()) {
            read.add(image.getWidth(null) + "x" + image.getHeight(null));
        }
        assertEquals(new ArrayList<String>(drawn), new ArrayList<String>(new TreeSet<String>(read)));
        assertEquals(drawn.size(), read.size());
    }
}

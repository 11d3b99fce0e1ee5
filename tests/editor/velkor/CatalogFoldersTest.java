package velkor;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The catalog search: the working folder's itemData, then beside the program, then installed. */
class CatalogFoldersTest {
    static final String[] NAMES = ItemManager.NAMES;

    @TempDir
    Path root;

    Path work = Paths.get("itemData");

    @AfterEach
    void removeWorkingCatalogs() throws IOException {
        if (Files.exists(work)) {
            try (Stream<Path> files = Files.walk(work)) {
                files.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
    }

    /** Makes each folder (relative to root, "work" for the working folder's) with one catalog. */
    Path[] layout(String... folders) throws IOException {
        Path[] made = new Path[folders.length];
        for (int i = 0; i < folders.length; i++) {
            Path f = folders[i].equals("work") ? work : root.resolve(folders[i]);
            Files.createDirectories(f);
            Files.writeString(f.resolve("Arm.txt"), "10 A\n");
            made[i] = f;
        }
        return made;
    }

    String program() {
        return root.resolve("usr/bin").toString();
    }

    List<String> all() {
        return Arrays.asList("itemData", root.resolve("usr/bin/itemData").toString(),
                root.resolve("usr/share/velkor/itemData").toString());
    }

    @Test
    void theFirstFolderThatHoldsACatalogIsRead() throws IOException {
        Object[][] cases = {
            // folders that hold a catalog, the one read
            {new String[] {"work", "usr/bin/itemData", "usr/share/velkor/itemData"}, "itemData"},
            {new String[] {"usr/bin/itemData", "usr/share/velkor/itemData"}, root.resolve("usr/bin/itemData").toString()},
            {new String[] {"usr/share/velkor/itemData"}, root.resolve("usr/share/velkor/itemData").toString()},
            {new String[] {}, "itemData"},
        };
        for (Object[] c : cases) {
            removeWorkingCatalogs();
            layout((String[]) c[0]);
            CatalogFolders found = CatalogFolders.find(program(), true, NAMES);
            assertEquals(c[1], found.chosen(), Arrays.toString((String[]) c[0]));
            assertEquals(all(), found.searched());
            for (String f : (String[]) c[0]) {
                if (!f.equals("work")) {
                    Files.delete(root.resolve(f).resolve("Arm.txt"));
                }
            }
        }
    }

    @Test
    void anItemDataWithoutCatalogsInTheWorkingFolderDoesNotHideTheInstalledOnes() throws IOException {
        Files.createDirectories(work);
        Files.writeString(work.resolve("notes.txt"), "not a catalog");
        layout("usr/share/velkor/itemData");
        assertEquals(root.resolve("usr/share/velkor/itemData").toString(),
                CatalogFolders.find(program(), true, NAMES).chosen());
    }

    @Test
    void withoutAProgramFolderOrSharedLayoutFewerFoldersAreSearched() {
        assertEquals(List.of("itemData"), CatalogFolders.find(null, true, NAMES).searched());
        assertEquals(List.of("itemData"), CatalogFolders.find("bad\0path", true, NAMES).searched());
        assertEquals(List.of("itemData", root.resolve("usr/bin/itemData").toString()),
                CatalogFolders.find(program(), false, NAMES).searched());
        // Started from its own folder: that folder is not searched twice.
        String here = Paths.get("").toAbsolutePath().toString();
        assertEquals(List.of("itemData", Paths.get(here, "..", "share", "velkor", "itemData").normalize().toString()),
                CatalogFolders.find(here, true, NAMES).searched());
    }

    @Test
    void theCatalogsAreReadFromTheFolderChosenAndEverySearchedFolderIsKnown() throws IOException {
        layout("usr/bin/itemData");
        ItemManager m = new ItemManager(CatalogFolders.find(program(), true, NAMES), a -> 0);
        assertEquals("A", m.getItemName(ItemManager.ARM_L, 16));
        assertEquals(all(), m.getSearchedFolders());
    }

    /** A working folder that holds some catalogs takes the others from beside the program. */
    @Test
    void eachCatalogComesFromTheFirstFolderThatHoldsIt() throws IOException {
        Files.createDirectories(work);
        Files.writeString(work.resolve("Body.txt"), "1 WorkBody\n");
        Path installed = Files.createDirectories(root.resolve("usr/share/velkor/itemData"));
        Files.writeString(installed.resolve("Body.txt"), "1 InstalledBody\n");
        Files.writeString(installed.resolve("Arm.txt"), "10 InstalledArm\n");
        CatalogFolders found = CatalogFolders.find(program(), true, NAMES);
        assertEquals("itemData", found.folderFor("Body"));
        assertEquals(installed.toString(), found.folderFor("Arm"));
        assertEquals("itemData", found.folderFor("Leg"), "a catalog nowhere is missing where first looked for");
        ItemManager m = new ItemManager(found, a -> 0);
        assertEquals("WorkBody", m.getItemName(ItemManager.BODY, 1));
        assertEquals("InstalledArm", m.getItemName(ItemManager.ARM_L, 16));
        assertEquals("InstalledArm", m.getItemName(ItemManager.ARM_R, 16));
    }
}

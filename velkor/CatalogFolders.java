package velkor;

import java.io.File;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * Where the item catalogs are looked for: the working folder's itemData first, then the
 * catalogs beside the program ({@code <program folder>/itemData}, then, on systems with the
 * shared-data layout, the installed {@code <program folder>/../share/velkor/itemData}). Each
 * catalog file is read from the first folder that holds it, so a working folder that holds some
 * catalogs takes the others from beside the program. A program started from a desktop menu runs
 * in the home folder and still finds its catalogs.
 *
 * <p>The program folder is the system property {@code java.application.path}, which the
 * launcher sets to the folder of its executable; without it (a plain java start) only the
 * working folder is searched.
 */
public final class CatalogFolders {
    /** System property that names the program's folder. */
    public static final String PROGRAM_FOLDER = "java.application.path";

    private final List<String> searched;
    private final String chosen;

    private CatalogFolders(List<String> searched, String chosen) {
        this.searched = Collections.unmodifiableList(searched);
        this.chosen = chosen;
    }

    /** The search from the process's working folder and the launcher's program folder. */
    public static CatalogFolders find(String[] catalogNames) {
        return find(System.getProperty(PROGRAM_FOLDER), File.separatorChar == '/', catalogNames);
    }

    /**
     * The search for {@code programFolder} (null: none). The working folder's entry is the
     * relative "itemData", so it follows the working folder; the others are absolute.
     */
    static CatalogFolders find(String programFolder, boolean sharedDataLayout, String[] catalogNames) {
        List<String> folders = new ArrayList<String>();
        folders.add("itemData");
        if (programFolder != null && !programFolder.isEmpty()) {
            try {
                Path program = Paths.get(programFolder).toAbsolutePath();
                add(folders, program.resolve("itemData"));
                if (sharedDataLayout) {
                    add(folders, program.resolve("..").resolve("share").resolve("velkor").resolve("itemData"));
                }
            } catch (InvalidPathException notAPath) {
                // A program folder this system cannot name: only the working folder is searched.
            }
        }
        for (String folder : folders) {
            if (holdsCatalog(folder, catalogNames)) {
                return new CatalogFolders(folders, folder);
            }
        }
        // None holds any: the working folder's, as without an installed program.
        return new CatalogFolders(folders, folders.get(0));
    }

    private static void add(List<String> folders, Path folder) {
        Path normal = folder.normalize();
        for (String f : folders) {
            if (Paths.get(f).toAbsolutePath().normalize().equals(normal)) {
                return;
            }
        }
        folders.add(normal.toString());
    }

    private static boolean holdsCatalog(String folder, String[] catalogNames) {
        for (String name : catalogNames) {
            if (new File(folder, name + ".txt").isFile()) {
                return true;
            }
        }
        return false;
    }

    /** Every folder searched, in search order. */
    public List<String> searched() {
        return searched;
    }

    /** The first folder searched that holds any catalog (the working folder's when none does). */
    public String chosen() {
        return chosen;
    }

    /**
     * The folder the catalog {@code name} (without ".txt") is read from: the first folder
     * searched that holds it, else the working folder's, where it is then reported missing.
     */
    public String folderFor(String name) {
        for (String folder : searched) {
            if (new File(folder, name + ".txt").isFile()) {
                return folder;
            }
        }
        return searched.get(0);
    }
}

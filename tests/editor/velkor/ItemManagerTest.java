package velkor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import testsupport.SaveFixture;
import velkor.kaizou.Items;

class ItemManagerTest {
    @TempDir
    Path dir;

    /** Count bytes by area offset; offsets not set read 0. */
    final Map<Integer, Integer> area = new HashMap<>();

    ItemManager manager() {
        return new ItemManager(dir.toString(), a -> area.getOrDefault(a, 0));
    }

    void catalogs(String... nameAndText) throws IOException {
        for (int i = 0; i < nameAndText.length; i += 2) {
            Files.writeString(dir.resolve(nameAndText[i] + ".txt"), nameAndText[i + 1]);
        }
    }

    void allCatalogs() throws IOException {
        catalogs("Body", "1 Body1\n", "Arm", "10 ABC\n20 DEF\n", "Leg", "30 LegA\n",
                "Grip", "40 GripA\n", "Shoulder", "50 ShA\n", "Computer", "60 ComA\n",
                "BackPack", "70 PackA\n", "item", "80 ItemA\n");
    }

    @Test
    void rightHandPartsAreTheLeftHandCodePlusOne() throws IOException {
        allCatalogs();
        ItemManager m = manager();
        assertEquals("ABC", m.getItemName(ItemManager.ARM_L, 16));
        assertEquals("ABC", m.getItemName(ItemManager.ARM_R, 16));
        assertEquals(16, m.getItemNum(ItemManager.ARM_L, "ABC"));
        assertEquals(17, m.getItemNum(ItemManager.ARM_R, "ABC"));
        assertArrayEquals(new int[] {16, 32}, m.getItems(1).getItemNums());
        assertArrayEquals(new int[] {17, 33}, m.getItems(8).getItemNums());
        assertArrayEquals(new String[] {"ABC", "DEF"}, m.getItems(8).getItemNames());
        String[][] byKind = {{"Body1", "1"}, {"LegA", "30"}, {"GripA", "40"}, {"ShA", "50"},
                {"ComA", "60"}, {"PackA", "70"}, {"ItemA", "80"}};
        int[] kinds = {ItemManager.BODY, ItemManager.LEG_L, ItemManager.GRIP_L,
                ItemManager.SHOULDER_L, ItemManager.COM, ItemManager.BACK_PACK, ItemManager.ITEM};
        for (int i = 0; i < kinds.length; i++) {
            int code = Integer.parseInt(byKind[i][1], 16);
            assertEquals(byKind[i][0], m.getItemName(kinds[i], code));
            assertEquals(code, m.getItemNum(kinds[i], byKind[i][0]));
            if (kinds[i] >= ItemManager.LEG_L && kinds[i] <= ItemManager.SHOULDER_L) {
                assertEquals(byKind[i][0], m.getItemName(kinds[i] + 7, code));
                assertEquals(code + 1, m.getItemNum(kinds[i] + 7, byKind[i][0]));
            }
        }
        for (int kind = 0; kind <= ItemManager.SHOULDER_R; kind++) {
            assertEquals(-1, m.getItemNum(kind, "nothing"), "kind " + kind);
        }
        assertEquals("該当なしFFFFFFFF", m.getItemName(ItemManager.ARM_R, -1));
    }

    @Test
    void countsComeFromOffset699PlusCodeAndAreRefreshedAnew() throws IOException {
        allCatalogs();
        ItemManager m = manager();
        area.put(715, 3);
        area.put(716, 133);
        area.put(699 + 0x80, 100);
        m.setKosu();
        Items left = m.getItems(1);
        Items right = m.getItems(8);
        assertEquals(3, left.getKosu(0));
        assertFalse(left.isSold(0));
        assertEquals(5, right.getKosu(0));
        assertTrue(right.isSold(0));
        assertEquals(-28, m.getItems(7).getKosu(0));
        assertTrue(m.getItems(7).isSold(0));
        area.put(716, 5);
        m.setKosu();
        assertEquals(5, right.getKosu(0));
        assertFalse(right.isSold(0), "a refresh from another area clears the flag");
    }

    @Test
    void codesWithoutAByteInTheImageCountZero() throws IOException {
        catalogs("item", "7FFFFFFF Huge\n-80000000 Low\n1000 Far\n1 One\n");
        ItemManager m = new ItemManager(dir.toString(), a -> {
            if (a < 0 || a >= 4136) {
                throw new ArrayIndexOutOfBoundsException(a);
            }
            return a == 700 ? 7 : 200;
        });
        m.setKosu();
        Items items = m.getItems(ItemManager.ITEM);
        for (int j = 0; j < 3; j++) {
            assertEquals(0, items.getKosu(j), items.getItemNames()[j]);
            assertFalse(items.isSold(j), items.getItemNames()[j]);
        }
        assertEquals(7, items.getKosu(3));
    }

    @Test
    void failedCatalogsActEmptyAndAreReportedOnce() throws IOException {
        catalogs("Body", "1 Body1\n");
        Files.createDirectory(dir.resolve("Leg.txt"));
        ItemManager[] m = new ItemManager[1];
        String err = SaveFixture.captureErr(() -> m[0] = manager());
        List<String> lines = err.lines().collect(Collectors.toList());
        assertEquals(7, lines.size(), err);
        for (String name : new String[] {"Arm", "Leg", "Grip", "Shoulder", "Computer",
                "BackPack", "item"}) {
            assertEquals(1, lines.stream().filter(l -> l.contains("/" + name + ".txt")).count(),
                    name);
        }
        for (int i = 1; i <= 8; i++) {
            assertNotNull(m[0].getItems(i));
            assertEquals(0, m[0].getItems(i).size());
        }
        assertEquals("Body1", m[0].getItemName(ItemManager.BODY, 1));
        assertEquals("該当なし10", m[0].getItemName(ItemManager.ARM_R, 16));
        assertEquals(-1, m[0].getItemNum(ItemManager.SHOULDER_R, "x"));
        area.put(700, 5);
        m[0].setKosu();
        assertEquals(5, m[0].getItems(0).getKosu(0));
    }

    /** A catalog that was read but lists nothing is reported at start as a missing one is. */
    @Test
    void emptyCatalogsAreReportedWithTheMissingOnes() throws IOException {
        allCatalogs();
        catalogs("Body", "", "Computer", "// nothing yet\nnot a line\n");
        Files.delete(dir.resolve("item.txt"));
        ItemManager[] m = new ItemManager[1];
        SaveFixture.captureErr(() -> m[0] = manager());
        assertEquals(List.of("Body.txt (有効な行がありません)", "Computer.txt (有効な行がありません)",
                "item.txt (ファイルがありません)"), m[0].getFailures());
        assertTrue(m[0].hasAnyCatalog());
    }

    /** The shipped catalogs load, fit the inventory region and leave room for right-hand codes. */
    @Test
    void shippedCatalogsFitTheCodeSpace() {
        String shipped = System.getenv("VELKOR_ITEMDATA");
        assumeTrue(shipped != null, "VELKOR_ITEMDATA not set");
        ItemManager[] m = new ItemManager[1];
        assertEquals("", SaveFixture.captureErr(
                () -> m[0] = new ItemManager(shipped, a -> 0)));
        Map<Integer, String> owner = new HashMap<>();
        for (int i = 0; i < 9; i++) {
            Items c = m[0].getItems(i);
            assertTrue(c.size() > 1, ItemManager.NAMES[i]);
            assertEquals(i == 8 ? 1 : 0, c.getItemNums()[0], "first entry is the empty slot");
            boolean rightHand = i >= 1 && i <= 4;
            for (int j = 0; j < c.size(); j++) {
                int code = c.getItemNums()[j];
                assertTrue(code >= 0 && code + (rightHand ? 1 : 0) <= 1116, "code " + code);
                if (j == 0 || i == 8) {
                    continue;
                }
                for (int k = code; k <= code + (rightHand ? 1 : 0); k++) {
                    String before = owner.put(k, ItemManager.NAMES[i]);
                    assertEquals(null, before, "code " + Integer.toHexString(k) + " used twice");
                }
            }
        }
        Path itemData = Paths.get(shipped);
        assertTrue(Files.isRegularFile(itemData.resolve("item.txt")), "file name in lowercase");
    }
}

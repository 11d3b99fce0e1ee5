package velkor.kaizou;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.FileNotFoundException;
import java.io.IOException;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class ItemsTest {
    @TempDir
    Path dir;

    Items read(byte[] content) throws IOException {
        Path f = Files.write(dir.resolve("c.txt"), content);
        return new Items(f.toString());
    }

    Items read(String content) throws IOException {
        return read(content.getBytes(StandardCharsets.UTF_8));
    }

    /** One catalog line and the entry it gives; a null name means the line is skipped. */
    static Stream<Arguments> lines() {
        return Stream.of(
                Arguments.of("1f\tABC", 31, "ABC"),
                Arguments.of("0A,,ABC", 10, ""),
                Arguments.of("0A ABC DEF", 10, "ABC"),
                Arguments.of("0A ABC // note", 10, "ABC"),
                Arguments.of("0A ABC//note", 10, "ABC"),
                Arguments.of("0A ABC,, \t", 10, "ABC"),
                Arguments.of("-1 Minus", -1, "Minus"),
                Arguments.of("7FFFFFFF Max", Integer.MAX_VALUE, "Max"),
                Arguments.of("-80000000 Min", Integer.MIN_VALUE, "Min"),
                Arguments.of("0a 名前ｶﾅ", 10, "名前ｶﾅ"),
                Arguments.of("0A\u3000X", null, null),
                Arguments.of("// 0A ABC", null, null),
                Arguments.of("0x0A ABC", null, null),
                Arguments.of("G1 ABC", null, null),
                Arguments.of(" 0A ABC", null, null),
                Arguments.of("0A", null, null),
                Arguments.of("0A ", null, null),
                Arguments.of("", null, null),
                Arguments.of("+0A ABC", null, null),
                Arguments.of("80000000 TooBig", null, null),
                Arguments.of("-80000001 TooSmall", null, null),
                Arguments.of("\uFF10A Fullwidth", null, null),
                Arguments.of("0A // ABC", null, null));
    }

    @ParameterizedTest
    @MethodSource("lines")
    void catalogLine(String line, Integer code, String name) throws IOException {
        Items items = read("// header\n" + line + "\n");
        if (name == null) {
            assertEquals(0, items.size());
        } else {
            assertEquals(1, items.size());
            assertEquals(code, items.getItemNums()[0]);
            assertEquals(name, items.getItemNames()[0]);
        }
    }

    @Test
    void linesEndAtLfCrOrCrLfAndKeepFileOrder() throws IOException {
        Items items = read("3 C\r1 A\r\n2 B\n4 D");
        assertArrayEquals(new int[] {3, 1, 2, 4}, items.getItemNums());
        assertArrayEquals(new String[] {"C", "A", "B", "D"}, items.getItemNames());
        assertEquals(4, items.size());
        for (int i = 0; i < 4; i++) {
            assertEquals(0, items.getKosu(i));
            assertFalse(items.isSold(i));
        }
    }

    @Test
    void readsUtf8WithOrWithoutBomElseWindows31j() throws IOException {
        String text = "10 ボディ\n11 腕ｱｰﾑ\n";
        byte[] utf8 = text.getBytes(StandardCharsets.UTF_8);
        byte[] bom = new byte[utf8.length + 3];
        bom[0] = (byte) 0xEF;
        bom[1] = (byte) 0xBB;
        bom[2] = (byte) 0xBF;
        System.arraycopy(utf8, 0, bom, 3, utf8.length);
        byte[] sjis = text.getBytes(Charset.forName("windows-31j"));
        for (byte[] bytes : new byte[][] {utf8, bom, sjis}) {
            Items items = read(bytes);
            assertArrayEquals(new String[] {"ボディ", "腕ｱｰﾑ"}, items.getItemNames());
        }
        // A byte order mark on its own line start must not hide the first code.
        assertEquals(0x10, read(bom).getItemNums()[0]);
    }

    @Test
    void missingFileFailsWithoutMessageAndRereadChangesNothing() throws IOException {
        FileNotFoundException e = assertThrows(FileNotFoundException.class,
                () -> new Items(dir.resolve("none.txt").toString()));
        assertNull(e.getMessage());

        Items items = read("5 A\n");
        items.setKosu(0, 133);
        assertFalse(items.readItemFile(dir.resolve("none.txt").toString()));
        assertEquals(1, items.size());
        assertTrue(items.isSold(0));

        Files.writeString(dir.resolve("other.txt"), "1 X\n2 Y\n");
        assertTrue(items.readItemFile(dir.resolve("other.txt").toString()));
        assertArrayEquals(new String[] {"X", "Y"}, items.getItemNames());
        assertFalse(items.isSold(0), "a read clears counts and flags");
        assertEquals(0, items.getKosu(1));

        assertEquals(0, read("no code here\n\n// only comments\n").size());
    }

    @Test
    void lookupsFirstByCodeLastByName() throws IOException {
        Items items = read("5 A\n5 B\n9 A\n");
        assertEquals("A", items.getItemName(5));
        assertEquals(9, items.getItemNum("A"));
        assertEquals(5, items.getItemNum("B"));
        assertEquals(-1, items.getItemNum("a"));
        assertEquals(-1, items.getItemNum(null));
        assertEquals("該当なし1F", items.getItemName(0x1F));
        assertEquals("該当なしFFFFFFFF", items.getItemName(-1));
        assertEquals("該当なし0", new Items().getItemName(0));
        assertEquals(-1, new Items().getItemNum("A"));
    }

    @Test
    void countBytesAboveNinetyNineSetTheSoldFlag() throws IOException {
        Items items = read("1 A\n2 B\n3 C\n4 D\n5 E\n");
        int[][] cases = {{5, 5, 0}, {133, 5, 1}, {99, 99, 0}, {100, -28, 1}, {255, 127, 1}};
        for (int i = 0; i < cases.length; i++) {
            items.setKosu(i, cases[i][0]);
        }
        for (int i = 0; i < cases.length; i++) {
            assertEquals(cases[i][1], items.getKosu(i), "byte " + cases[i][0]);
            assertEquals(cases[i][2] == 1, items.isSold(i), "byte " + cases[i][0]);
        }
        items.setKosu(1, 5);
        assertFalse(items.isSold(1), "each count byte sets the flag anew");
    }

    @Test
    void codeShiftAndCountArrayCopy() throws IOException {
        Items items = read("10 A\n-1 B\n");
        items.setNumsSa(1);
        assertArrayEquals(new int[] {0x11, 0}, items.getItemNums());
        assertEquals("B", items.getItemName(0));
        int[] k = {7, 8, 9};
        items.setKosu(k);
        k[0] = 0;
        assertEquals(7, items.getKosu(0));
        assertEquals(9, items.getKosu(2));
    }
}

package velkor.save;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.io.RandomAccessFile;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import testsupport.SaveFixture;

/**
 * The save tool in the process (SaveTool.run) and once as users start it. Catalogs: Body, Arm,
 * Leg and item; the other five are missing, so their tabs have no rows.
 */
class SaveToolTest {
    @TempDir
    Path dir;

    static final Map<String, String> CATALOGS = Map.of(
            "Body", "10 B0\n11 B1\n",
            "Arm", "20 A0\n22 A1\n",
            "Leg", "30 L0\n",
            "item", "40 I0\n41 I1\n");

    @BeforeAll
    static void catalogs() throws Exception {
        SaveFixture.writeCatalogs(CATALOGS);
    }

    /**
     * Area 1: time 35:26:12, money -1, mission 4, location 7; pilots 0 (HERO), 1 (away), 3
     * (skills 30, 4, 42); pilot 2 empty; machines 0 (AB, colour 45), 1 (no name: not listed),
     * 2 (CD, GREEN 6, equipment and an item), then none; count bytes 133 and 100.
     */
    static SaveFixture fixture() {
        SaveFixture fx = new SaveFixture()
                .set4(0, 108, 7654321).set4(0, 112, -1L).set1(0, 122, 4).set1(0, 101, 7)
                .setBytes(0, 1958, "HERO@".getBytes(StandardCharsets.US_ASCII));
        for (int p : new int[] {0, 1, 3}) {
            fx.set1(0, 3200 + 52 * p, 1);
        }
        fx.set1(0, 3200 + 52 + 46, 1);
        int p3 = 3200 + 52 * 3;
        fx.set2(0, p3 + 34, 1234).set1(0, p3 + 40, 30).set1(0, p3 + 41, 4).set1(0, p3 + 42, 42);
        for (int m = 0; m < 3; m++) {
            fx.set1(0, 2264 + 52 * m, 1);
        }
        fx.setBytes(0, 1975, "AB@".getBytes(StandardCharsets.US_ASCII)).set1(0, 2264 + 6, 45);
        fx.set1(0, 1975 + 16, 0xFF);
        int m2 = 2264 + 104;
        fx.setBytes(0, 1975 + 32, "CD@".getBytes(StandardCharsets.US_ASCII)).set1(0, m2 + 6, 39)
                .set2(0, m2 + 28, 0x10).set2(0, m2 + 32, 0x23).set2(0, m2 + 10, 0x41);
        fx.set1(0, 699 + 0x11, 133).set1(0, 699 + 0x21, 100);
        return fx.empty(1).fixChecksums();
    }

    record Run(int status, String out, String err) {
    }

    static Run tool(String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = SaveTool.run(args, new PrintStream(out, true, StandardCharsets.UTF_8),
                new PrintStream(err, true, StandardCharsets.UTF_8));
        return new Run(status, out.toString(StandardCharsets.UTF_8), err.toString(StandardCharsets.UTF_8));
    }

    private static final Pattern MEMBER = Pattern.compile("^  \"([^\"]+)\": (.*?),?$");

    /** The dump's members, name to JSON text, in order. */
    static Map<String, String> dump(Path file, String... more) {
        List<String> args = new ArrayList<>(List.of("dump", file.toString()));
        args.addAll(List.of(more));
        Run r = tool(args.toArray(new String[0]));
        assertEquals(0, r.status(), r.err());
        Map<String, String> m = new LinkedHashMap<>();
        for (String line : r.out().split("\n")) {
            Matcher x = MEMBER.matcher(line);
            if (x.matches()) {
                m.put(x.group(1), x.group(2));
            }
        }
        return m;
    }

    Path save() throws Exception {
        return fixture().write(dir.resolve("a.sav"));
    }

    @Test
    void dumpNamesEveryFieldThePanelsShowWithTheirShownValues() throws Exception {
        Map<String, String> d = dump(save());
        List<String> expected = new ArrayList<>(List.of("time", "money", "mission", "location",
                "pilot.0.name"));
        for (int p : new int[] {0, 1, 3}) {
            expected.add("pilot." + p + ".status");
            for (String e : List.of("fight", "short", "long", "agility")) {
                expected.add("pilot." + p + "." + e);
            }
            for (int k = 1; k <= 5; k++) {
                expected.add("pilot." + p + ".skill" + k);
            }
        }
        for (int m : new int[] {0, 2}) {
            expected.add("machine." + m + ".name");
            expected.add("machine." + m + ".color");
            for (String s : List.of("body", "armL", "armR", "legs", "legs2", "gripL", "gripR",
                    "shoulderL", "shoulderR", "computer", "backPack")) {
                expected.add("machine." + m + "." + s);
            }
            for (int k = 1; k <= 8; k++) {
                expected.add("machine." + m + ".item" + k);
            }
        }
        for (String row : List.of("Body.0x010", "Body.0x011", "ArmL.0x020", "ArmL.0x022",
                "ArmR.0x021", "ArmR.0x023", "Legs.0x030", "Item.0x040", "Item.0x041")) {
            expected.add("inventory." + row);
            expected.add("inventory." + row + ".sold");
        }
        assertEquals(expected, new ArrayList<>(d.keySet()));

        Map<String, String> values = new LinkedHashMap<>();
        values.put("time", "\"35:26:12\"");
        values.put("money", "-1");
        values.put("mission", "5");
        values.put("location", "7");
        values.put("pilot.0.name", "\"HERO\"");
        values.put("pilot.1.status", "\"away\"");
        values.put("pilot.3.status", "\"present\"");
        values.put("pilot.3.short", "1234");
        values.put("pilot.3.skill1", "30"); // a label four codes share: the code
        values.put("pilot.3.skill2", "\"Double Lv.1\"");
        values.put("pilot.3.skill3", "42"); // no label
        values.put("machine.0.color", "45");
        values.put("machine.2.name", "\"CD\"");
        values.put("machine.2.color", "\"GREEN 6\"");
        values.put("machine.2.body", "\"B0\"");
        values.put("machine.2.armR", "\"A1\"");
        values.put("machine.2.gripL", "\"該当なし0\"");
        values.put("machine.2.item1", "\"I1\"");
        values.put("inventory.Body.0x011", "5");
        values.put("inventory.Body.0x011.sold", "true");
        values.put("inventory.ArmR.0x021", "-28");
        values.put("inventory.ArmR.0x021.sold", "true");
        values.put("inventory.ArmL.0x020.sold", "false");
        for (Map.Entry<String, String> e : values.entrySet()) {
            assertEquals(e.getValue(), d.get(e.getKey()), e.getKey());
        }
    }

    @Test
    void setRoundTripsThroughDumpRenewsTheChecksumAndTouchesNothingElse() throws Exception {
        Path f = save();
        byte[] before = Files.readAllBytes(f);
        String[][] cases = {
            {"time", "1:30:00", "\"01:30:00\""},
            {"money", "2147483647", "2147483647"},
            {"location", "２５５", "255"},
            {"pilot.0.name", "NEWHERO", "\"NEWHERO\""},
            {"pilot.3.short", "65535", "65535"},
            {"pilot.3.skill1", "Last Guide", "\"Last Guide\""},
            {"pilot.3.skill2", "29", "29"},
            {"machine.2.name", "ZZ", "\"ZZ\""},
            {"machine.0.color", "GREEN 6", "\"GREEN 6\""},
            {"inventory.Body.0x011", "7", "7"},
            {"inventory.ArmR.0x023.sold", "true", "true"},
        };
        List<String> args = new ArrayList<>(List.of("set", f.toString()));
        for (String[] c : cases) {
            args.add(c[0] + "=" + c[1]);
        }
        Run r = tool(args.toArray(new String[0]));
        assertEquals(0, r.status(), r.err());
        Map<String, String> d = dump(f);
        for (String[] c : cases) {
            assertEquals(c[2], d.get(c[0]), c[0]);
        }
        byte[] after = Files.readAllBytes(f);
        assertEquals(SaveFixture.computedChecksum(after, 0), SaveFixture.storedChecksum(after, 0));
        assertEquals(135, SaveFixture.get1(after, 0, 699 + 0x11), "the flag stays with the count");
        assertEquals(128, SaveFixture.get1(after, 0, 699 + 0x23));
        // Beyond save area 1 (whose checksum and fields changed) every byte is as it was.
        assertArrayEquals(java.util.Arrays.copyOfRange(before, 4136, before.length),
                java.util.Arrays.copyOfRange(after, 4136, after.length));
        // Values that are already stored round trip unchanged, dump to set to dump.
        Map<String, String> again = new LinkedHashMap<>(d);
        Path copy = Files.copy(f, dir.resolve("b.sav"));
        List<String> all = new ArrayList<>(List.of("set", copy.toString()));
        for (Map.Entry<String, String> e : d.entrySet()) {
            if (e.getKey().matches("time|money|location|pilot\\.\\d+\\.(name|fight|short|long|agility|skill\\d)"
                    + "|machine\\.\\d+\\.(name|color)|inventory\\.(ArmR\\.0x023|Item\\.0x041)(\\.sold)?")) {
                all.add(e.getKey() + "=" + e.getValue().replaceAll("^\"|\"$", ""));
            }
        }
        Run rr = tool(all.toArray(new String[0]));
        assertEquals(0, rr.status(), rr.err());
        assertArrayEquals(Files.readAllBytes(f), Files.readAllBytes(copy));
        assertEquals(again, dump(copy));
    }

    @Test
    void anyRefusedAssignmentLeavesTheFileByteForByteAndIsNamed() throws Exception {
        Path f = save();
        byte[] before = Files.readAllBytes(f);
        String[][] refused = {
            {"money=abc", "money: Moneyの値が正しくありません(abc)"},
            {"location=1.5", "location: 現在地の値が正しくありません(1.5)"},
            {"time=1:2", "time: 書式が正しくありません"},
            {"time=1:x:3", "time: 書式が正しくありません(1:x:3)"},
            {"pilot.3.fight=99999999999", "pilot.3.fight: Fightの値が正しくありません(99999999999): 0～65535の整数"},
            // Values that do not fit are refused with their range, never stored wrapped.
            {"time=99999:00:00", "time: 時間の値が正しくありません(99999:00:00): 00:00:00～9942:03:14の範囲"},
            {"time=-1:00:00", "time: 時間の値が正しくありません(-1:00:00)"},
            {"location=99999", "location: 現在地の値が正しくありません(99999): 0～255の整数"},
            {"location=-1", "location: 現在地の値が正しくありません(-1): 0～255の整数"},
            {"money=2147483648", "money: Moneyの値が正しくありません(2147483648): -2147483648～2147483647の整数"},
            {"pilot.3.short=70000", "pilot.3.short: Shortの値が正しくありません(70000): 0～65535の整数"},
            {"pilot.3.long=-1", "pilot.3.long: Longの値が正しくありません(-1): 0～65535の整数"},
            {"inventory.Item.0x041=200", "inventory.Item.0x041: 個数の値が正しくありません(200): 0～99の整数"},
            {"inventory.Item.0x041=100", "inventory.Item.0x041: 個数の値が正しくありません(100): 0～99の整数"},
            {"location=٣", "location: 現在地の値が正しくありません(٣)"},
            {"pilot.0.name=ABCDEFGHI", "pilot.0.name: 名前の指定が不正です(ABCDEFGHI)"},
            {"machine.2.name=ABCDEFGH", "machine.2.name: 名前の指定が不正です(ABCDEFGH)"},
            {"machine.2.name=A@B", "machine.2.name: 名前の指定が不正です(A@B)"},
            {"machine.2.name=名前", "machine.2.name: 名前の指定が不正です(名前)"},
            {"pilot.3.skill1=35", "pilot.3.skill1: not a skill code 0-34"},
            {"pilot.3.skill1=42", "pilot.3.skill1: not a skill code 0-34"},
            {"pilot.3.skill1=Cross count.L(バグ?)", "pilot.3.skill1: not a skill code"},
            {"machine.0.color=40", "machine.0.color: not a colour code 0-39"},
            {"mission=3", "mission: shown by the editor but not editable"},
            {"machine.2.body=B1", "machine.2.body: shown by the editor but not editable"},
            {"pilot.2.fight=1", "pilot.2.fight: no such field"},
            {"machine.1.name=X", "machine.1.name: no such field"},
            {"inventory.Body.0x010=1", "inventory.Body.0x010: the first row"},
            {"inventory.Item.0x041.sold=yes", "inventory.Item.0x041.sold: true or false (yes)"},
            {"money", "money: NAME=VALUE expected"},
        };
        for (String[] c : refused) {
            Run r = tool("set", f.toString(), "money=5", c[0]);
            assertEquals(1, r.status(), c[0]);
            assertTrue(r.err().startsWith(c[1]), c[0] + " gave " + r.err());
            assertArrayEquals(before, Files.readAllBytes(f), c[0]);
        }
        List<String> all = new ArrayList<>(List.of("set", f.toString()));
        for (String[] c : refused) {
            all.add(c[0]);
        }
        Run r = tool(all.toArray(new String[0]));
        assertEquals(1, r.status());
        assertEquals(refused.length + 1, r.err().split("\n").length, r.err());
        assertTrue(r.err().endsWith("not written (" + refused.length + " of " + refused.length
                + " refused)\n"), r.err());
        assertArrayEquals(before, Files.readAllBytes(f));
    }

    @Test
    void diffListsTheFieldsThatDifferOnePerLine() throws Exception {
        Path a = save();
        Path b = Files.copy(a, dir.resolve("b.sav"));
        assertEquals(new Run(0, "", ""), tool("diff", a.toString(), b.toString()));
        assertEquals(0, tool("set", b.toString(), "money=10", "pilot.3.short=7",
                "inventory.Item.0x041.sold=true", "machine.2.name=ZZ").status());
        // Pilot 1 comes back: its fields appear on one side only.
        assertEquals(0, tool("set", a.toString(), "pilot.3.short=7").status());
        Path c = Files.copy(b, dir.resolve("c.sav"));
        byte[] cb = Files.readAllBytes(c);
        cb[3200 + 52] = 0;
        Files.write(c, cb);
        Run r = tool("diff", a.toString(), b.toString());
        assertEquals(1, r.status());
        assertEquals("money: -1 -> 10\n"
                + "machine.2.name: \"CD\" -> \"ZZ\"\n"
                + "inventory.Item.0x041.sold: false -> true\n", r.out());
        Run gone = tool("diff", b.toString(), c.toString());
        assertTrue(gone.out().startsWith("pilot.1.status: \"away\" -> -\npilot.1.fight: 0 -> -\n"),
                gone.out());
    }

    @Test
    void unusableFilesAreasAndUsageExitTwoWithOneLine() throws Exception {
        Path f = save();
        Path big = dir.resolve("big.sav");
        try (RandomAccessFile raf = new RandomAccessFile(big.toFile(), "rw")) {
            raf.setLength(64L << 20);
        }
        Path shortFile = new SaveFixture(4000).write(dir.resolve("short.sav"));
        String[][] cases = {
            {"dump", dir.resolve("none.sav").toString()},
            {"dump", dir.toString()},
            {"dump", big.toString()},
            {"dump", shortFile.toString()},
            {"dump", f.toString(), "--area", "2"},
            {"dump", f.toString(), "--area", "5"},
            {"set", f.toString()},
            {"diff", f.toString()},
            {"frobnicate", f.toString()},
        };
        for (String[] c : cases) {
            Run r = tool(c);
            assertEquals(2, r.status(), String.join(" ", c));
            assertEquals("", r.out(), String.join(" ", c));
            assertEquals(1, r.err().split("\n").length, r.err());
        }
        assertTrue(dump(f, "--area", "3").containsKey("money"));
    }

    @Test
    void startedFromTheArchivePrintsUtf8JsonAndCheckIsSaveCheck() throws Exception {
        Path f = save();
        Path classes = Path.of(SaveTool.class.getProtectionDomain().getCodeSource().getLocation()
                .toURI());
        Path jar = classes.resolveSibling("velkor.jar");
        String cp = Files.isRegularFile(jar) ? jar.toString() : classes.toString();
        String java = System.getProperty("java.home") + "/bin/java";
        ProcessBuilder pb = new ProcessBuilder(java, "-cp", cp, "velkor.SaveTool", "dump",
                f.toString()).directory(Paths.get("").toAbsolutePath().toFile());
        pb.environment().put("LC_ALL", "C");
        Process p = pb.start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, p.waitFor());
        assertTrue(out.startsWith("{\n  \"time\": \"35:26:12\",\n"), out);
        assertTrue(out.contains("\"machine.2.gripL\": \"該当なし0\""), out);

        Run check = tool("check", f.toString());
        assertEquals(0, check.status());
        ByteArrayOutputStream direct = new ByteArrayOutputStream();
        SaveCheck.run(new String[] {f.toString()}, new PrintStream(direct, true, StandardCharsets.UTF_8),
                new PrintStream(new ByteArrayOutputStream()));
        assertEquals(direct.toString(StandardCharsets.UTF_8), check.out());
    }

    /**
     * Started where no catalog is found, the tool says so on standard error and still dumps
     * every count byte by its code; those fields are shown, not written.
     */
    @Test
    void withoutCatalogsTheInventoryIsDumpedByCode() throws Exception {
        Path f = save();
        Path bare = Files.createDirectory(dir.resolve("bare"));
        String java = Paths.get(System.getProperty("java.home"), "bin", "java").toString();
        String cp = Paths.get(SaveTool.class.getProtectionDomain().getCodeSource().getLocation().toURI())
                .toString();
        ProcessBuilder pb = new ProcessBuilder(java, "-cp", cp, "velkor.SaveTool", "dump", f.toString())
                .directory(bare.toFile()).redirectError(dir.resolve("err.txt").toFile());
        Process p = pb.start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, p.waitFor());
        String err = Files.readString(dir.resolve("err.txt"), StandardCharsets.UTF_8);
        assertTrue(err.contains("no item catalogs (searched itemData): items have no names,"
                + " inventory counts are given by code as inventory.0xCODE"), err);
        assertTrue(out.contains("\"inventory.0x011\": 5,\n  \"inventory.0x011.sold\": true"), out);
        assertTrue(out.contains("\"inventory.0x45C\": "), out);
        assertTrue(out.contains("\"machine.2.gripL\": \"該当なし0\""), out);
    }

    /** A read-only save is not written by the tool, also for an administrator: it cannot ask. */
    @Test
    void aReadOnlySaveIsNotWritten() throws Exception {
        Path f = save();
        byte[] before = Files.readAllBytes(f);
        Files.setPosixFilePermissions(f, java.nio.file.attribute.PosixFilePermissions.fromString("r--r--r--"));
        Run r = tool("set", f.toString(), "money=5");
        assertEquals(2, r.status(), r.err());
        assertTrue(r.err().startsWith(f + ": cannot be written (read-only file; not overwritten"
                + " without asking); it is left as it was"), r.err());
        assertArrayEquals(before, Files.readAllBytes(f));
    }
}

package velkor.kaizou;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeFalse;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.File;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.GroupPrincipal;
import java.nio.file.attribute.PosixFileAttributeView;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.nio.file.attribute.UserPrincipalLookupService;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Nested;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import testsupport.SaveFixture;

class CalculateTest {
    @TempDir
    Path dir;

    static Calculate storeOf(int... bytes) {
        Calculate c = new Calculate();
        c.data = bytes.clone();
        return c;
    }

    static int[] ints(byte[] b) {
        int[] d = new int[b.length];
        for (int i = 0; i < b.length; i++) {
            d[i] = b[i] & 0xFF;
        }
        return d;
    }

    @Nested
    class Accesses {
        @ParameterizedTest
        @CsvSource({
            "FF FF FF FF, 255, 65535, -1",
            "00 00 00 80, 0, 0, -2147483648",
            "78 56 34 12, 120, 22136, 305419896",
            "FF 7F FF 7F, 255, 32767, 2147450879",
        })
        void readsAreLittleEndianWithSignedFourByteValue(String hex, int one, int two, long four) {
            String[] h = hex.split(" ");
            int[] b = new int[h.length];
            for (int i = 0; i < h.length; i++) {
                b[i] = Integer.parseInt(h[i], 16);
            }
            Calculate c = storeOf(b);
            assertEquals(one, c.readData(0));
            assertEquals(two, c.readData2(0));
            assertEquals(four, c.readData4(0));
        }

        @Test
        void writesKeepOnlyTheLowBits() {
            Calculate c = storeOf(new int[6]);
            c.writeData2(0, 0x12345);
            assertArrayEquals(new int[] {0x45, 0x23, 0, 0, 0, 0}, c.data);
            c.writeData4(2, -1);
            assertArrayEquals(new int[] {0x45, 0x23, 0xFF, 0xFF, 0xFF, 0xFF}, c.data);
            c.writeData4(2, 0x100000001L);
            assertArrayEquals(new int[] {0x45, 0x23, 1, 0, 0, 0}, c.data);
            c.writeData(5, -1);
            c.writeData(4, 0x1FE);
            assertArrayEquals(new int[] {0x45, 0x23, 1, 0, 0xFE, 0xFF}, c.data);
        }

        @Test
        void relativeAddressingAddsTheAreaBase() {
            Calculate c = storeOf(new int[5000]);
            c.data[4176] = 0x1F;
            c.data[96] = 0x2A;
            c.setSa(4080);
            assertEquals(0x2A, c.readData(96), "relative addressing starts off");
            c.setRelative(true);
            assertEquals(0x1F, c.readData(96));
            assertEquals(4080, c.getSa());
            c.writeData2(100, 0xBEEF);
            assertEquals(0xEF, c.data[4180]);
            c.setRelative(false);
            assertEquals(0x2A, c.readData(96));
        }

        @Test
        void traceLinesShowResolvedAddressAndValueInHex() {
            Calculate c = storeOf(new int[5000]);
            c.data[4176] = 0x1F;
            c.setSa(4080);
            c.setRelative(true);
            assertEquals("", SaveFixture.captureOut(() -> c.readData(96)), "trace starts off");
            c.setDoPrint(true);
            String out = SaveFixture.captureOut(() -> {
                c.readData(96);
                c.writeData(0, 0x1AB);
                c.writeData2(0, 0x12345);
                c.writeData4(0, 0x1FFFFFFFEL);
                c.readData4(0);
                c.readData2(0);
            });
            assertEquals(List.of("Read>>1050:1F", "Write>>FF0:AB", "Write2>>FF0:2345",
                    "Write4>>FF0:FFFFFFFE", "Read4>>FF0:FFFFFFFFFFFFFFFE", "Read2>>FF0:FFFE"),
                    out.lines().collect(Collectors.toList()));
        }

        @Test
        void accessOutsideTheImageThrowsAndWritesNothing() {
            Calculate c = storeOf(1, 2, 3);
            assertThrows(IndexOutOfBoundsException.class, () -> c.readData(3));
            assertThrows(IndexOutOfBoundsException.class, () -> c.readData2(2));
            assertThrows(IndexOutOfBoundsException.class, () -> c.readData4(0));
            assertThrows(IndexOutOfBoundsException.class, () -> c.writeData4(1, 0));
            assertThrows(IndexOutOfBoundsException.class, () -> c.writeData2(-1, 0));
            c.setSa(2);
            c.setRelative(true);
            assertThrows(IndexOutOfBoundsException.class, () -> c.writeData2(0, 0));
            assertArrayEquals(new int[] {1, 2, 3}, c.data);
            assertThrows(IndexOutOfBoundsException.class, () -> new Calculate().readData(0));
        }
    }

    @Nested
    class Sums {
        final int[] d = {1, 2, 3, 4, 5, 6, 7, 8};

        @Test
        void sumsOverInclusiveRanges() {
            assertEquals(6, Calculate.getSumUni(d, 5, 5));
            assertEquals(36, Calculate.getSumUni(d, 0, 7));
            assertEquals(0, Calculate.getSumUni(d, 5, 4));
            // words at 0 and 2; the second takes its upper byte from element 3 behind the end
            assertEquals(0x0201 + 0x0403, Calculate.getSumBi(d, 0, 2));
            assertEquals(0x04030201L + 0x08070605L, Calculate.getSumTetra(d, 0, 4));
        }

        @Test
        void uniCorrectsElementsAbove255AndAddsNegativesAsTheyAre() {
            int[] e = {0x1FF, -3, 10};
            String out = SaveFixture.captureOut(() -> assertEquals(0xFF - 3 + 10,
                    Calculate.getSumUni(e, 0, 2)));
            assertEquals("データ補正:0h", out.strip());
            int[] f = new int[12];
            f[11] = 0x100;
            assertEquals("データ補正:bh",
                    SaveFixture.captureOut(() -> Calculate.getSumUni(f, 11, 11)).strip());
        }

        @Test
        void biAndTetraUseOnlyTheLowBitsOfEachElement() {
            assertEquals(0x0201, Calculate.getSumBi(new int[] {0x101, 0x302}, 0, 1));
            assertEquals(0x04030201L,
                    Calculate.getSumTetra(new int[] {0x101, 0x302, -253, 0x704}, 0, 0));
        }

        @Test
        void tetraLiftsNegativeSumsBy2To36() {
            int[] e = {0, 0, 0, 0x80, 0, 0, 0, 0x80};
            assertEquals(64424509440L, Calculate.getSumTetra(e, 0, 7));
            assertEquals(0, Calculate.getSumTetra(e, 0, 7) & 0xFFFFFFFFL);
            int[] ff = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0};
            assertEquals(1L << 36, Calculate.getSumTetra(ff, 0, 4));
            assertEquals((1L << 36) - 1, Calculate.getSumTetra(ff, 0, 0));
        }
    }

    @Nested
    class Reading {
        @Test
        void readsEveryByteUnsignedAndReportsSuccess() throws IOException {
            byte[] b = {0, 1, (byte) 0x7F, (byte) 0x80, (byte) 0xFF};
            Path f = Files.write(dir.resolve("s.bin"), b);
            Calculate c = new Calculate();
            String out = SaveFixture.captureOut(() -> assertTrue(c.readSaveData(f.toString())));
            assertEquals("", out);
            assertArrayEquals(new int[] {0, 1, 0x7F, 0x80, 0xFF}, c.data);
        }

        @Test
        void missingEmptyAndFolderReadWithoutExceptions() throws IOException {
            Calculate c = new Calculate();
            c.data = new int[] {9};
            String out = SaveFixture.captureOut(
                    () -> assertFalse(c.readSaveData(dir.resolve("none.bin").toString())));
            assertEquals("読み込みエラー", out.strip());
            assertEquals(0, c.data.length);

            Path empty = Files.createFile(dir.resolve("empty.bin"));
            out = SaveFixture.captureOut(() -> assertTrue(c.readSaveData(empty.toString())));
            assertEquals("", out);
            assertEquals(0, c.data.length);

            Path folder = Files.createDirectory(dir.resolve("folder"));
            out = SaveFixture.captureOut(() -> assertFalse(c.readSaveData(folder.toString())));
            assertEquals("読み込みエラー", out.strip());
        }

        @Test
        void readingKeepsAreaBaseAndAddressing() throws IOException {
            Path f = new SaveFixture(10).write(dir.resolve("s.bin"));
            Calculate c = new Calculate();
            c.setSa(4080);
            c.setRelative(true);
            c.setDoPrint(true);
            c.readSaveData(f.toString());
            assertEquals(4080, c.sa);
            assertTrue(c.relative && c.doprint);
        }

        @Test
        void rangeReaderFillsPositionsPastTheEndWith255() throws IOException {
            Path f = Files.write(dir.resolve("s.bin"), new byte[] {10, 20, 30});
            assertArrayEquals(new int[] {20, 30, 255, 255},
                    Calculate.readSaveData(f.toString(), 1, 4));
            assertArrayEquals(new int[] {255, 255}, Calculate.readSaveData(f.toString(), 7, 2));
            String out = SaveFixture.captureOut(() -> assertArrayEquals(new int[3],
                    Calculate.readSaveData(dir.resolve("none").toString(), 0, 3)));
            assertEquals("読み込みエラー", out.strip());
        }
    }

    @Nested
    class Writing {
        @Test
        void writesImageAndArrayReplacingTheFile() throws IOException {
            Path f = Files.write(dir.resolve("s.bin"), new byte[100]);
            Calculate c = storeOf(1, 0x1FF, -1);
            assertTrue(c.writeSaveData(f.toString()));
            assertArrayEquals(new byte[] {1, (byte) 0xFF, (byte) 0xFF}, Files.readAllBytes(f));
            Path g = dir.resolve("new.bin");
            assertTrue(Calculate.writeSaveData(g.toString(), new int[] {0x141, 0x42}));
            assertArrayEquals(new byte[] {0x41, 0x42}, Files.readAllBytes(g));
            String longName = "x".repeat(250) + ".bin";
            assertTrue(c.writeSaveData(dir.resolve(longName).toString()));
            assertTrue(c.writeSaveData(dir.resolve(longName).toString()), "replacing it too");
            assertEquals(List.of("new.bin", "s.bin", longName), listing());
        }

        @Test
        void keepsPermissionsAndWritesThroughASymbolicLink() throws IOException {
            Path f = Files.write(dir.resolve("s.bin"), new byte[] {1});
            Files.setPosixFilePermissions(f, PosixFilePermissions.fromString("rw-r-----"));
            Path link = Files.createSymbolicLink(dir.resolve("link.bin"), f.getFileName());
            assertTrue(storeOf(7, 8).writeSaveData(link.toString()));
            assertTrue(Files.isSymbolicLink(link));
            assertArrayEquals(new byte[] {7, 8}, Files.readAllBytes(f));
            assertEquals("rw-r-----",
                    PosixFilePermissions.toString(Files.getPosixFilePermissions(f)));

            Path plain = Files.createFile(dir.resolve("plain"));
            Path made = dir.resolve("made.bin");
            assertTrue(storeOf(1).writeSaveData(made.toString()));
            assertEquals(Files.getPosixFilePermissions(plain), Files.getPosixFilePermissions(made),
                    "a new save gets the permissions of any newly created file");
        }

        @Test
        void ownerAndGroupCarryOverWhereAllowed() throws IOException {
            Path f = Files.write(dir.resolve("s.bin"), new byte[] {1});
            UserPrincipalLookupService users = dir.getFileSystem().getUserPrincipalLookupService();
            UserPrincipal nobody;
            GroupPrincipal nogroup;
            try {
                nobody = users.lookupPrincipalByName("nobody");
                nogroup = users.lookupPrincipalByGroupName("nogroup");
                Files.setOwner(f, nobody);
                Files.getFileAttributeView(f, PosixFileAttributeView.class).setGroup(nogroup);
            } catch (IOException | UnsupportedOperationException e) {
                assumeTrue(false, "cannot give a file to another user here: " + e);
                return;
            }
            assertTrue(storeOf(2).writeSaveData(f.toString()));
            assertEquals(nobody, Files.getOwner(f));
            assertEquals(nogroup, Files.readAttributes(f, PosixFileAttributes.class).group());
            assertArrayEquals(new byte[] {2}, Files.readAllBytes(f));
        }

        @Test
        void failedWriteLeavesNothingOnDisk() {
            Calculate c = storeOf(1, 2);
            String out = SaveFixture.captureOut(() -> {
                assertFalse(c.writeSaveData(dir.resolve("no/such/folder/s.bin").toString()));
                assertFalse(c.writeSaveData(dir.toString()));
                assertFalse(new Calculate().writeSaveData(dir.resolve("x.bin").toString()));
            });
            assertEquals(List.of("書き込みエラー", "書き込みエラー", "書き込みエラー"),
                    out.lines().collect(Collectors.toList()));
            assertEquals(List.of(), listing());
        }

        /** The disk fills up mid-write (the file size limit stands in for a full disk). */
        @ParameterizedTest
        @CsvSource({"image", "array"})
        void diskFullMidWriteLeavesTheOriginalByteForByte(String mode) throws Exception {
            byte[] original = new byte[32436];
            new java.util.Random(1).nextBytes(original);
            Path f = Files.write(dir.resolve("s.bin"), original);
            String out = underFileSizeLimit(CalculateTest.class, mode, f.toString());
            assertEquals(List.of("書き込みエラー", "false"), out.lines().collect(Collectors.toList()));
            assertArrayEquals(original, Files.readAllBytes(f));
            assertEquals(List.of("s.bin"), listing(), "the temporary file is removed");
        }

        @Test
        void readOnlyFileIsRefusedAndAReadOnlyFolderWrittenInPlace() throws IOException {
            Path f = Files.write(dir.resolve("s.bin"), new byte[] {5, 6});
            Files.setPosixFilePermissions(f, PosixFilePermissions.fromString("r--r--r--"));
            // The file is refused as a plain write would refuse it, even in a writable folder.
            assumeFalse(Files.isWritable(f), "running with rights that ignore permissions");
            Calculate c = storeOf(1);
            assertEquals("書き込みエラー",
                    SaveFixture.captureOut(() -> assertFalse(c.writeSaveData(f.toString()))).strip());
            assertArrayEquals(new byte[] {5, 6}, Files.readAllBytes(f));
            // No temporary file can be made in a read-only folder: the file is written in place.
            Files.setPosixFilePermissions(f, PosixFilePermissions.fromString("rw-r--r--"));
            Files.setPosixFilePermissions(dir, PosixFilePermissions.fromString("r-x------"));
            try {
                assertTrue(c.writeSaveData(f.toString()));
            } finally {
                Files.setPosixFilePermissions(dir, PosixFilePermissions.fromString("rwx------"));
            }
            assertArrayEquals(new byte[] {1}, Files.readAllBytes(f));
            assertEquals(List.of("s.bin"), listing());
        }
    }

    @Nested
    class Backups {
        @Test
        void ketaPadsWithZeros() {
            assertEquals("007", Calculate.keta(3, "7"));
            assertEquals("1000", Calculate.keta(3, "1000"));
            assertEquals("abc", Calculate.keta(0, "abc"));
        }

        @Test
        void differentNameIsTheFirstFreeNumberedName() throws IOException {
            String d = dir.toString();
            assertEquals(d + "/save.bin", Calculate.makeDifferentNameFile(d + "/save.bin"));
            touch("save.bin");
            assertEquals(d + "/save#001.bin", Calculate.makeDifferentNameFile(d + "/save.bin"));
            touch("save#001.bin");
            assertEquals(d + "/save#002.bin", Calculate.makeDifferentNameFile(d + "/save.bin"));
            touch("a.b.c");
            assertEquals(d + "/a#001.c", Calculate.makeDifferentNameFile(d + "/a.b.c"));
            touch("noext");
            assertEquals(d + "/noext#001", Calculate.makeDifferentNameFile(d + "/noext"));
            touch(".hidden");
            assertEquals(d + "/#001.hidden", Calculate.makeDifferentNameFile(d + "/.hidden"));
        }

        @Test
        void nameWithoutFolderStaysWithoutFolder() throws IOException {
            // The tests run in a scratch working directory of their own.
            File f = new File("velkor-backup-test.bin");
            assumeTrue(f.createNewFile(), "working directory not writable");
            try {
                assertEquals("velkor-backup-test#001.bin",
                        Calculate.makeDifferentNameFile("velkor-backup-test.bin"));
            } finally {
                f.delete();
            }
        }

        @Test
        void theThousandthNameIsNotTested() throws IOException {
            touch("s.bin");
            for (int i = 1; i <= 1000; i++) {
                touch("s#" + Calculate.keta(3, Integer.toString(i)) + ".bin");
            }
            assertEquals(dir + "/s#1000.bin", Calculate.makeDifferentNameFile(dir + "/s.bin"));
        }

        @Test
        void backupCopiesToTheNameOrTheNextFreeOne() throws IOException {
            Path in = Files.write(dir.resolve("save.bin"), new byte[] {1, 2, 3});
            assertTrue(Calculate.backup(in.toString(), dir + "/copy.bin"));
            assertTrue(Calculate.backup(in.toString(), dir + "/copy.bin"));
            assertTrue(Calculate.backup(in.toString(), in.toString()));
            for (String name : new String[] {"copy.bin", "copy#001.bin", "save#001.bin"}) {
                assertArrayEquals(new byte[] {1, 2, 3}, Files.readAllBytes(dir.resolve(name)), name);
            }
            assertArrayEquals(new byte[] {1, 2, 3}, Files.readAllBytes(in));
            assertEquals(List.of("copy#001.bin", "copy.bin", "save#001.bin", "save.bin"), listing());
        }

        @Test
        void backupOfAMissingFileFailsAndCreatesNothing() {
            assertThrows(FileNotFoundException.class,
                    () -> Calculate.backup(dir + "/none.bin", dir + "/copy.bin"));
            assertEquals(List.of(), listing());
        }
    }

    /**
     * Runs main of {@code main} in a child JVM whose files may grow to 16 KiB at most (a stand-in
     * for a full disk); returns what it printed once it ended with status 0.
     */
    static String underFileSizeLimit(Class<?> main, String... args) throws Exception {
        String java = System.getProperty("java.home") + "/bin/java";
        java.util.List<String> cmd = new java.util.ArrayList<>(List.of("bash", "-c",
                "ulimit -f 16 && exec \"$0\" -cp \"$1\" \"$2\" \"${@:3}\"",
                java, classPath(main, Calculate.class), main.getName()));
        cmd.addAll(List.of(args));
        ProcessBuilder pb = new ProcessBuilder(cmd);
        pb.environment().put("LC_ALL", "C.UTF-8");
        pb.redirectErrorStream(true);
        Process p = pb.start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, p.waitFor(), out);
        return out;
    }

    /** The class path a child JVM needs to load the given classes. */
    static String classPath(Class<?>... classes) throws Exception {
        StringBuilder sb = new StringBuilder();
        for (Class<?> k : classes) {
            sb.append(sb.length() == 0 ? "" : File.pathSeparator).append(
                    Path.of(k.getProtectionDomain().getCodeSource().getLocation().toURI()));
        }
        return sb.toString();
    }

    void touch(String name) throws IOException {
        Files.createFile(dir.resolve(name));
    }

    List<String> listing() {
        try (Stream<Path> s = Files.list(dir)) {
            return s.map(p -> p.getFileName().toString()).sorted().collect(Collectors.toList());
        } catch (IOException e) {
            throw new RuntimeException(e);
        }
    }

    /** Child process of the disk-full test: rewrites FILE with other bytes and prints the result. */
    public static void main(String[] args) throws IOException {
        Path f = Path.of(args[1]);
        int[] d = ints(Files.readAllBytes(f));
        for (int i = 0; i < d.length; i++) {
            d[i] ^= 0x5A;
        }
        boolean ok;
        if (args[0].equals("image")) {
            ok = storeOf(d).writeSaveData(f.toString());
        } else {
            ok = Calculate.writeSaveData(f.toString(), d);
        }
        System.out.println(ok);
    }
}

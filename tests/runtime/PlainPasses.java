import java.io.ByteArrayInputStream;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.jar.JarEntry;
import java.util.jar.JarInputStream;
import java.util.jar.Manifest;

/**
 * The archive loader's definition passes in their plain form, every attempt made: the reference
 * that Loader must match in what it defines, reports and throws.
 */
public class PlainPasses extends ClassLoader {
    public Class<?> load(byte[] jar) throws Throwable {
        String main = "";
        ArrayList<String> names = new ArrayList<>();
        ArrayList<byte[]> bytes = new ArrayList<>();
        HashMap<String, String> dependencies = new HashMap<>();
        JarInputStream in = new JarInputStream(new ByteArrayInputStream(jar));
        Manifest manifest = in.getManifest();
        if (manifest != null) {
            main = manifest.getMainAttributes().getValue("Main-Class");
        }
        for (JarEntry e = in.getNextJarEntry(); e != null; e = in.getNextJarEntry()) {
            if (e.getName().toLowerCase().endsWith(".class")) {
                names.add(e.getName().substring(0, e.getName().length() - 6).replace('/', '.'));
                bytes.add(in.readAllBytes());
            }
        }
        while (!names.isEmpty()) {
            int size = names.size();
            for (int i = size - 1; i >= 0; i--) {
                try {
                    defineClass(names.get(i), bytes.get(i), 0, bytes.get(i).length);
                    names.remove(i);
                    bytes.remove(i);
                } catch (NoClassDefFoundError e) {
                    dependencies.put(names.get(i), e.getMessage().replace('/', '.'));
                } catch (UnsupportedClassVersionError e) {
                    throw new UnsupportedClassVersionError(names.get(i) + ", " + System.getProperty("java.vm.name")
                            + " " + System.getProperty("java.vm.version") + ")");
                }
            }
            if (names.size() == size) {
                for (String name : names) {
                    System.err.println("NoClassDefFoundError: " + name);
                    for (String c = name; dependencies.containsKey(c); c = dependencies.get(c)) {
                        System.out.println("\t" + c + " depends on " + dependencies.get(c));
                    }
                    System.out.println();
                }
                break;
            }
        }
        try {
            return Class.forName(main, true, this);
        } catch (ClassNotFoundException e) {
            String missing = main;
            while (dependencies.containsKey(missing)) {
                missing = dependencies.get(missing);
            }
            throw new ClassNotFoundException(missing);
        }
    }

    boolean defines(String name) {
        return findLoadedClass(name) != null;
    }
}

// A stand-in for the game in launch tests. It checks the command line it was started with, then follows
// the script "stand-in.script" in its working folder (without one, the file that the system property
// "stand-in.script" names, if any), one command per line:
//   out TEXT / err TEXT      a line on standard output / error output
//   args NAME                writes its arguments, one a line, to the file NAME in the working folder
//                            (written beside it, then moved in: a reader never sees it half written)
//   hex-out HEX / hex-err HEX  raw bytes (to test line splitting and invalid UTF-8)
//   arg NAME                 "NAME=VALUE" on standard output, VALUE the argument that follows NAME
//   repeat-out N C           N times the character C, without a line break
//   wait-file NAME           waits until the file NAME appears in the working folder
//   exit N                   exits with code N
//   crash                    throws an exception with a cause
//   hang                     sleeps for ever
// Without "exit" or "crash" it exits with 0 at the end of the script. A failed check prints
// "stand-in check failed: ..." on the error output and exits with 70.
import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.List;

public class StandInGame {
  public static void main(String[] args) throws Exception {
    String failure = check(args);
    if (failure != null) {
      System.err.println("stand-in check failed: " + failure);
      System.exit(70);
    }
    Path script = Paths.get(System.getProperty("user.dir"), "stand-in.script");
    if (!Files.exists(script) && System.getProperty("stand-in.script") != null) {
      script = Paths.get(System.getProperty("stand-in.script"));
    }
    List<String> commands = Files.exists(script) ? Files.readAllLines(script, StandardCharsets.UTF_8) : List.of();
    PrintStream out = new PrintStream(new java.io.FileOutputStream(java.io.FileDescriptor.out), true);
    PrintStream err = new PrintStream(new java.io.FileOutputStream(java.io.FileDescriptor.err), true);
    for (String command : commands) {
      int space = command.indexOf(' ');
      String verb = space < 0 ? command : command.substring(0, space);
      String rest = space < 0 ? "" : command.substring(space + 1);
      switch (verb) {
        case "out" -> writeLine(out, rest);
        case "err" -> writeLine(err, rest);
        case "args" -> writeWhole(Paths.get(System.getProperty("user.dir"), rest), List.of(args));
        case "arg" -> writeLine(out, rest + "=" + valueAfter(args, rest));
        case "hex-out" -> writeBytes(out, hex(rest));
        case "hex-err" -> writeBytes(err, hex(rest));
        case "repeat-out" -> {
          String[] parts = rest.split(" ");
          writeBytes(out, parts[1].repeat(Integer.parseInt(parts[0])).getBytes(StandardCharsets.UTF_8));
        }
        case "wait-file" -> {
          File flag = new File(System.getProperty("user.dir"), rest);
          while (!flag.exists()) Thread.sleep(20);
        }
        case "exit" -> System.exit(Integer.parseInt(rest));
        case "crash" -> throw new RuntimeException("boom", new IOException("disk full"));
        case "hang" -> Thread.sleep(Long.MAX_VALUE);
        default -> {
          System.err.println("stand-in: unknown command " + command);
          System.exit(71);
        }
      }
    }
    System.exit(0);
  }

  private static void writeWhole(Path path, List<String> lines) throws IOException {
    Path partial = path.resolveSibling(path.getFileName() + ".partial");
    Files.write(partial, lines, StandardCharsets.UTF_8);
    Files.move(partial, path, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
  }

  private static void writeLine(PrintStream stream, String text) {
    writeBytes(stream, (text + "\n").getBytes(StandardCharsets.UTF_8));
  }

  private static void writeBytes(PrintStream stream, byte[] bytes) {
    stream.write(bytes, 0, bytes.length);
    stream.flush();
  }

  private static byte[] hex(String text) {
    byte[] bytes = new byte[text.length() / 2];
    for (int i = 0; i < bytes.length; i++) {
      bytes[i] = (byte) Integer.parseInt(text.substring(2 * i, 2 * i + 2), 16);
    }
    return bytes;
  }

  private static String valueAfter(String[] args, String name) {
    for (int i = 0; i + 1 < args.length; i++) {
      if (args[i].equals(name)) return args[i + 1];
    }
    return null;
  }

  // What the launcher promises the game: its server, UTF-8 streams, a game folder that is the working
  // folder and exists (also under a non-ASCII name), a natives folder, and no unfilled known placeholder.
  private static String check(String[] args) throws IOException {
    if (System.getProperty("tess.server") == null) return "no tess.server property";
    if (!"UTF-8".equals(System.getProperty("stdout.encoding"))) return "stdout is not UTF-8";
    String gameDir = valueAfter(args, "--gameDir");
    if (gameDir == null) return "no --gameDir";
    File dir = new File(gameDir);
    if (!dir.isDirectory()) return "game folder missing: " + gameDir;
    if (!dir.getCanonicalPath().equals(new File(System.getProperty("user.dir")).getCanonicalPath())) {
      return "game folder is not the working folder";
    }
    String natives = System.getProperty("java.library.path");
    if (natives == null || !new File(natives).isDirectory()) return "natives folder missing";
    for (String arg : args) {
      if (arg.contains("${auth") || arg.contains("${game") || arg.contains("${version")) return "unfilled " + arg;
    }
    return null;
  }
}

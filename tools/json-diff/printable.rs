fn main() {
    let mut start: Option<u32> = None;
    let mut ranges = Vec::new();
    for cp in 0u32..=0x10FFFF {
        let esc = match char::from_u32(cp) {
            Some(c) => {
                let s = c.to_string();
                let d = format!("{:?}", s);
                d.contains("\\u{")
            }
            None => false,
        };
        match (esc, start) {
            (true, None) => start = Some(cp),
            (false, Some(s)) => { ranges.push((s, cp - 1)); start = None; }
            _ => {}
        }
    }
    if let Some(s) = start { ranges.push((s, 0x10FFFF)); }
    println!("{}", ranges.len());
    for (a, b) in ranges { println!("{{0x{:X}, 0x{:X}}},", a, b); }
}

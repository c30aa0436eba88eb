// The reference side of the differential check: reads each case of stdin with serde_json and prints the
// outcome in the same form as the C++ side (see run). Mirrors core/tests/json/test_types.hpp.
use serde_derive::{Deserialize, Serialize};
use serde_json::Value;
use std::collections::BTreeMap;
use std::io::{self, BufRead, Write};
use uuid::Uuid;

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "lowercase")]
enum Kind { Offline, Microsoft }

#[derive(Serialize, Deserialize)]
struct Account { kind: Kind, username: String, uuid: Uuid }

#[derive(Serialize, Deserialize)]
struct AccountsFile { active: Option<Uuid>, accounts: Vec<Account> }

#[derive(Serialize, Deserialize)]
struct ModeSettings {
    #[serde(rename = "maxMemoryMb", default)]
    max_memory_mb: Option<u32>,
}

fn yes() -> bool { true }
fn memory() -> u32 { 4096 }

// Field defaults rather than a container default: only those also apply to the array form.
#[derive(Serialize, Deserialize)]
#[serde(rename_all = "camelCase")]
struct Settings {
    #[serde(default = "yes")] memory_auto: bool,
    #[serde(default = "memory")] max_memory_mb: u32,
    #[serde(default)] per_mode: BTreeMap<String, ModeSettings>,
    #[serde(default)] mode_order: Vec<String>,
    #[serde(default = "yes")] launch_at_login: bool,
}

#[derive(Serialize, Deserialize)]
struct Invite { approximate_presence_count: Option<u32> }

fn default_text() -> String { "default".to_string() }

#[derive(Serialize, Deserialize)]
struct Rules {
    required: String,
    optional: Option<String>,
    #[serde(default = "default_text")]
    defaulted: String,
    #[serde(default, rename = "optionalDefaulted")]
    optional_defaulted: Option<String>,
}

#[derive(Serialize, Deserialize)]
struct Numbers {
    #[serde(default)] u32: u32,
    #[serde(default)] u64: u64,
    #[serde(default)] i64: i64,
    #[serde(default)] f64: f64,
}

#[derive(Serialize, Deserialize)]
struct Raw {
    #[serde(default)] data: Value,
    thumbnail: Option<Value>,
}

#[derive(Serialize, Deserialize)]
struct Lists {
    #[serde(default)] items: Vec<u32>,
    #[serde(default)] nested: Vec<Vec<u32>>,
    #[serde(default)] flags: BTreeMap<String, bool>,
    #[serde(default)] owners: BTreeMap<Uuid, String>,
}

#[derive(Serialize, Deserialize)]
#[serde(tag = "type", rename_all = "lowercase")]
enum Entry {
    Directory {},
    File { url: String, #[serde(default)] executable: bool },
    Link { target: String },
}

#[derive(Serialize, Deserialize)]
#[serde(untagged)]
enum ArgValue { Text(String), List(Vec<String>) }

#[derive(Serialize, Deserialize)]
#[serde(untagged)]
enum Argument { Plain(String), Conditional { rules: Vec<String>, value: ArgValue } }

#[derive(Serialize, Deserialize)]
struct Payload {
    id: String,
    #[serde(skip_serializing_if = "Option::is_none")]
    note: Option<String>,
    count: Option<u32>,
}

#[derive(Serialize, Deserialize)]
struct Fixed { tint: [String; 2], zoom: Option<f32> }

// Texts the product words differently from this version of the libraries, on purpose.
fn normalize(message: String) -> String {
    let mut m = message
        .replace("invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-zA-Z], found", "invalid character: found")
        .replace("invalid length: expected length 32 for simple format, found", "invalid length: found")
        .replace("expected a UUID string", "expected a formatted UUID string");
    // Newer serde writes floating-point values with a decimal point ("5.0", not "5").
    let marker = "floating point `";
    if let Some(start) = m.find(marker) {
        let from = start + marker.len();
        if let Some(len) = m[from..].find('`') {
            let number = &m[from..from + len];
            if !number.contains('.') && !number.contains("inf") && !number.contains("NaN") {
                m.insert_str(from + len, ".0");
            }
        }
    }
    m
}

fn outcome<T: serde::de::DeserializeOwned + serde::Serialize>(mode: &str, input: &[u8]) -> String {
    let result: Result<T, serde_json::Error> = match mode {
        "bytes" => serde_json::from_slice(input),
        "text" => match std::str::from_utf8(input) {
            Ok(s) => serde_json::from_str(s),
            Err(_) => return "skip".to_string(),
        },
        _ => match serde_json::from_slice::<Value>(input) {
            Ok(v) => serde_json::from_value(v),
            Err(e) => Err(e),
        },
    };
    match result {
        Ok(v) => format!("ok {}", serde_json::to_string(&v).unwrap()),
        Err(e) => format!("err {}", normalize(e.to_string())),
    }
}

fn main() {
    let stdin = io::stdin();
    let mut out = io::BufWriter::new(io::stdout());
    for line in stdin.lock().lines() {
        let line = line.unwrap();
        let mut parts = line.splitn(3, ' ');
        let (ty, mode, hex) = (parts.next().unwrap(), parts.next().unwrap(), parts.next().unwrap_or(""));
        let input: Vec<u8> = (0..hex.len()).step_by(2).map(|i| u8::from_str_radix(&hex[i..i + 2], 16).unwrap()).collect();
        let r = match ty {
            "Account" => outcome::<Account>(mode, &input),
            "AccountsFile" => outcome::<AccountsFile>(mode, &input),
            "Settings" => outcome::<Settings>(mode, &input),
            "Invite" => outcome::<Invite>(mode, &input),
            "Rules" => outcome::<Rules>(mode, &input),
            "Numbers" => outcome::<Numbers>(mode, &input),
            "Raw" => outcome::<Raw>(mode, &input),
            "Lists" => outcome::<Lists>(mode, &input),
            "Entry" => outcome::<Entry>(mode, &input),
            "Entries" => outcome::<Vec<Entry>>(mode, &input),
            "Arguments" => outcome::<Vec<Argument>>(mode, &input),
            "Payload" => outcome::<Payload>(mode, &input),
            "Fixed" => outcome::<Fixed>(mode, &input),
            "Value" => outcome::<Value>(mode, &input),
            "Strings" => outcome::<Vec<String>>(mode, &input),
            "Kind" => outcome::<Kind>(mode, &input),
            "Kinds" => outcome::<Vec<Kind>>(mode, &input),
            "Uuid" => outcome::<Uuid>(mode, &input),
            "U32" => outcome::<u32>(mode, &input),
            "Tokens" => outcome::<BTreeMap<Uuid, Account>>(mode, &input),
            _ => panic!("unknown type {}", ty),
        };
        writeln!(out, "{}", r.replace('\n', "\\n")).unwrap();
    }
}

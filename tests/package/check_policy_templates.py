#!/usr/bin/env python3
"""Holds the administrative templates against the policy table: every policy
the program reads is in them under its key and value name, nothing else is,
both files are well-formed XML, and every string and presentation they name
exists. Usage: check_policy_templates.py TABLE ADMX ADML"""
import re
import sys
import xml.etree.ElementTree as ET

NS = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}
KEY = "Software\\Policies\\Fendrel\\Zemla Pop-Ups"
ROW = re.compile(r"ZEMLA_POLICY\(\s*(\w+)\s*,\s*(\w+)\s*,")


def main():
    table, admx_path, adml_path = sys.argv[1:4]
    rows = "\n".join(line for line in open(table, encoding="utf-8") if not line.lstrip().startswith("//"))
    policies = dict(ROW.findall(rows))
    if not policies:
        sys.exit("no policies in the table")
    admx = ET.parse(admx_path).getroot()
    adml = ET.parse(adml_path).getroot()
    strings = {s.get("id") for s in adml.iterfind(".//p:stringTable/p:string", NS)}
    presentations = {p.get("id"): p for p in adml.iterfind(".//p:presentationTable/p:presentation", NS)}
    categories = {c.get("name") for c in admx.iterfind(".//p:categories/p:category", NS)}
    faults = []

    def resolve(text, where):
        for kind, name in re.findall(r"\$\((string|presentation)\.([^)]+)\)", text or ""):
            if name not in (strings if kind == "string" else presentations):
                faults.append(f"{where}: $({kind}.{name}) is not in the language file")

    for element in admx.iter():
        for attribute in ("displayName", "explainText", "presentation"):
            resolve(element.get(attribute), element.get("name") or element.get("id") or element.tag)

    seen = {}
    for policy in admx.iterfind(".//p:policies/p:policy", NS):
        name = policy.get("name")
        seen[name] = policy
        kind = policies.get(name)
        if kind is None:
            faults.append(f"{name}: in the template, not read by the program")
            continue
        if policy.find("p:parentCategory", NS) is None or policy.find("p:parentCategory", NS).get("ref") not in categories:
            faults.append(f"{name}: not in the program's category")
        elements = policy.find("p:elements", NS)
        if kind == "PatternList":
            lists = elements.findall("p:list", NS) if elements is not None else []
            if len(lists) != 1 or lists[0].get("key") != KEY + "\\" + name or lists[0].get("valuePrefix") != "":
                faults.append(f"{name}: not a numbered list under {KEY}\\{name}")
            refs = {e.get("id") for e in lists}
        elif kind == "Choice":
            enums = elements.findall("p:enum", NS) if elements is not None else []
            values = sorted(int(d.get("value")) for d in policy.iterfind(".//p:enum/p:item/p:value/p:decimal", NS))
            if policy.get("key") != KEY or len(enums) != 1 or enums[0].get("valueName") != name or values != [1, 2, 3]:
                faults.append(f"{name}: not a choice of 1, 2 and 3 in {KEY}")
            refs = {e.get("id") for e in enums}
        else:
            on = policy.find("p:enabledValue/p:decimal", NS)
            off = policy.find("p:disabledValue/p:decimal", NS)
            if policy.get("key") != KEY or policy.get("valueName") != name or on is None or off is None or \
                    (on.get("value"), off.get("value")) != ("1", "0"):
                faults.append(f"{name}: not a 1/0 value {name} in {KEY}")
            refs = set()
        if refs:
            shown = presentations.get((policy.get("presentation") or "")[len("$(presentation."):-1])
            shown_refs = {e.get("refId") for e in shown} if shown is not None else set()
            if shown_refs != refs:
                faults.append(f"{name}: its presentation shows {sorted(shown_refs)}, its elements are {sorted(refs)}")
    for name in policies:
        if name not in seen:
            faults.append(f"{name}: read by the program, missing from the template")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} faults in the templates" if faults else f"{len(policies)} policies match the templates")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()

"""check_sarif.py LOG...: checks that each file holds one SARIF 2.1.0 log as
kolma writes it, against the parts of the SARIF 2.1.0 schema that such a log
uses: the required properties, their types and enumerations, no property
the schema does not define at these places, one rule per catalogue row and
the rule of ?msg_stderr texts (level note) last, rule indexes that point at
the rule of the result's ruleId, 1-based lines, related-location ids that are
unique non-negative integers, URI references without spaces or controls.
Prints "valid: N results" per file; exits 1 with the reason on the first
fault.

With --schema FILE (first), each log is also validated against that JSON
schema with the jsonschema package: sarif-schema-2.1.0.json beside this
script is the SARIF 2.1.0 schema as the SARIF Multitool package (5.7.0)
ships it."""
import json
import os
import re
import sys


class Invalid(Exception):
    pass


CATALOGUE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "kolma",
                         "base", "messages.def")


def catalogue_rows():
    """The number of rows of the message catalogue: one rule each."""
    with open(CATALOGUE, encoding="utf-8") as rows:
        return sum(1 for line in rows if line.startswith("KOLMA_MESSAGE("))


# The rule after the catalogue's rows: the texts of ?msg_stderr.
USER_RULE = "KOLMA-msg_stderr"


def need(condition, what):
    if not condition:
        raise Invalid(what)


def keys(value, where, required, allowed):
    need(isinstance(value, dict), where + " is not an object")
    for key in required:
        need(key in value, where + " lacks " + key)
    for key in value:
        need(key in allowed, where + " has unknown property " + key)


def message(value, where, may_be_empty=False):
    keys(value, where, ["text"], {"text", "markdown", "id", "arguments"})
    need(isinstance(value["text"], str) and (value["text"] or may_be_empty),
         where + ".text is not a text")


URI = re.compile(r"^[A-Za-z0-9\-._~/%:!$&'()*+,;=@?#]*$")


def location(value, where):
    keys(value, where, [], {"id", "physicalLocation", "logicalLocations", "message",
                            "annotations", "relationships", "properties"})
    if "id" in value:
        need(isinstance(value["id"], int) and value["id"] >= 0, where + ".id is not >= 0")
    if "message" in value:
        message(value["message"], where + ".message")
    if "physicalLocation" in value:
        physical = value["physicalLocation"]
        keys(physical, where + ".physicalLocation", ["artifactLocation"],
             {"address", "artifactLocation", "region", "contextRegion", "properties"})
        artifact = physical["artifactLocation"]
        keys(artifact, where + ".artifactLocation", ["uri"],
             {"uri", "uriBaseId", "index", "description", "properties"})
        uri = artifact["uri"]
        need(isinstance(uri, str) and uri and URI.match(uri), where + " uri is not a URI: %r" % uri)
        if "region" in physical:
            region = physical["region"]
            keys(region, where + ".region", [], {"startLine", "startColumn", "endLine",
                                                 "endColumn", "charOffset", "charLength"})
            need(isinstance(region.get("startLine"), int) and region["startLine"] >= 1,
                 where + ".region.startLine is not >= 1")


def check(log):
    keys(log, "log", ["version", "runs"], {"$schema", "version", "runs", "inlineExternalProperties",
                                           "properties"})
    need(log["version"] == "2.1.0", "version is not 2.1.0")
    need(isinstance(log["$schema"], str), "$schema is not a string")
    need(isinstance(log["runs"], list) and len(log["runs"]) == 1, "not one run")
    run = log["runs"][0]
    keys(run, "run", ["tool"], {"tool", "results", "artifacts", "invocations", "properties"})
    keys(run["tool"], "tool", ["driver"], {"driver", "extensions", "properties"})
    driver = run["tool"]["driver"]
    keys(driver, "driver", ["name"], {"name", "version", "rules", "informationUri",
                                      "semanticVersion", "properties"})
    need(driver["name"] == "kolma", "driver is not kolma")
    need(isinstance(driver.get("version"), str), "driver has no version")
    rules = driver.get("rules", [])
    ids = set()
    for index, rule in enumerate(rules):
        where = "rules[%d]" % index
        keys(rule, where, ["id"], {"id", "name", "shortDescription", "fullDescription",
                                   "defaultConfiguration", "helpUri", "properties"})
        need(rule["id"] not in ids, where + " repeats " + rule["id"])
        ids.add(rule["id"])
        message(rule["shortDescription"], where + ".shortDescription")
        level = rule["defaultConfiguration"]["level"]
        need(level in ("none", "note", "warning", "error"), where + " level " + level)
    need(len(rules) == catalogue_rows() + 1, "not one rule per catalogue row and one more")
    need(rules[-1]["id"] == USER_RULE, "the last rule is not " + USER_RULE)
    results = run.get("results")
    need(isinstance(results, list), "results is not an array")
    for index, result in enumerate(results):
        where = "results[%d]" % index
        keys(result, where, ["message"], {"ruleId", "ruleIndex", "level", "message",
                                          "locations", "relatedLocations", "kind",
                                          "properties"})
        # The text of ?msg_stderr is the user's line as written, empty too.
        user = result.get("ruleId") == USER_RULE
        message(result["message"], where + ".message", may_be_empty=user)
        need(not user or result["level"] == "note", where + " a user text is not a note")
        need(result["level"] in ("none", "note", "warning", "error"), where + " level")
        rule_index = result["ruleIndex"]
        need(isinstance(rule_index, int) and 0 <= rule_index < len(rules),
             where + ".ruleIndex out of range")
        need(rules[rule_index]["id"] == result["ruleId"], where + " ruleIndex names another rule")
        for n, place in enumerate(result.get("locations", [])):
            location(place, "%s.locations[%d]" % (where, n))
        seen = set()
        for n, place in enumerate(result.get("relatedLocations", [])):
            location(place, "%s.relatedLocations[%d]" % (where, n))
            need("id" in place and place["id"] not in seen, where + " related ids not unique")
            seen.add(place["id"])
    return len(results)


def schema_validator(path):
    import jsonschema
    with open(path, encoding="utf-8") as f:
        schema = json.load(f)
    validator = jsonschema.validators.validator_for(schema)
    validator.check_schema(schema)
    return validator(schema)


def against_schema(validator, log):
    for error in validator.iter_errors(log):
        where = "/".join(str(part) for part in error.absolute_path)
        raise Invalid("schema: at /%s: %s" % (where, error.message))


def main():
    status = 0
    names = sys.argv[1:]
    validator = None
    if names[:1] == ["--schema"]:
        validator = schema_validator(names[1])
        names = names[2:]
    for name in names:
        try:
            with open(name, encoding="utf-8") as f:
                text = f.read()
            log = json.loads(text)
            if validator is not None:
                against_schema(validator, log)
            print("valid: %d results" % check(log))
        except (Invalid, ValueError, KeyError, TypeError) as fault:
            print("%s: invalid: %s" % (name, fault))
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())

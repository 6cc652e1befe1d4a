#!/usr/bin/env python3
"""Writes a PLINK 1 binary fileset (OUT.bed, OUT.bim, OUT.fam) from the
biallelic SNPs of a plain-text VCF file, for the walk through a PLINK
fileset in docs/tarnwick-vcf.md and for the tests that compare the two
inputs.

Usage: examples/vcf_to_plink.py IN.vcf MAP OUT

MAP is a population map (sample name, population name); its samples are
written to OUT.fam in the order of the VCF, each with its population as the
family ID, and the samples the map leaves out are dropped. Allele 1 (column
5 of OUT.bim) is the VCF's ALT and allele 2 its REF. Sites that are not
biallelic SNPs are left out; a call that is missing or not diploid is
written as missing.

The .bed layout: the bytes 0x6c 0x1b 0x01 (variant-major), then per variant
ceil(N/4) bytes, four calls a byte from the low bits up, each call 00 (two
copies of allele 1), 01 (missing), 10 (one copy of each) or 11 (two copies
of allele 2).
"""
import sys

CODE = {2: 0b00, 1: 0b10, 0: 0b11, None: 0b01}


def alt_copies(call):
    alleles = call.split(":")[0].replace("|", "/").split("/")
    if len(alleles) != 2 or "." in alleles or any(a not in ("0", "1") for a in alleles):
        return None
    return int(alleles[0]) + int(alleles[1])


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: vcf_to_plink.py IN.vcf MAP OUT")
    vcf, map_file, out = sys.argv[1:]
    population = {}
    with open(map_file) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 2 and not fields[0].startswith("#"):
                population[fields[0]] = fields[1]
    bases = set("ACGTacgt")
    kept = []
    with open(vcf) as f, open(out + ".bim", "w") as bim, open(out + ".bed", "wb") as bed:
        bed.write(bytes([0x6C, 0x1B, 0x01]))
        for line in f:
            if line.startswith("##"):
                continue
            fields = line.rstrip("\n").split("\t")
            if line.startswith("#CHROM"):
                kept = [k for k, name in enumerate(fields[9:]) if name in population]
                with open(out + ".fam", "w") as fam:
                    for k in kept:
                        name = fields[9 + k]
                        fam.write("%s %s 0 0 0 -9\n" % (population[name], name))
                continue
            chrom, pos, vid, ref, alt = fields[:5]
            if len(ref) != 1 or len(alt) != 1 or ref not in bases or alt not in bases:
                continue
            bim.write("%s\t%s\t0\t%s\t%s\t%s\n" % (chrom, vid if vid != "." else chrom + ":" + pos, pos, alt, ref))
            calls = [CODE[alt_copies(fields[9 + k])] for k in kept]
            block = bytearray((len(calls) + 3) // 4)
            for k, code in enumerate(calls):
                block[k // 4] |= code << (2 * (k % 4))
            bed.write(bytes(block))


if __name__ == "__main__":
    main()

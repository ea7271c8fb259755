<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>KveskHostTest</name>
    <message>
        <source>Good morning</source>
        <translation>Guten Morgen (de_DE)</translation>
    </message>
</context>
</TS>
